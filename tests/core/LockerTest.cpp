/*
 * Tests the Locker routines directly on a DirList, without ListOwner. Covered are locking by
 * renaming to the ".." name (kImageTypeA), locking with a desktop.ini disguise with or without
 * renaming to the disguise name (kImageTypeB), unlocking, the batch routines, and remove. After a
 * lock the folder is expected at mode 0, so only root can enter. After an unlock it is expected
 * back at its earlier mode, with the "user.cindermoor.mode" attribute gone. Refusals are checked
 * by exact text, a message constant followed by "\r" and the path. FaultyFileSystem injects failed
 * moves and refused withdrawals of access.
 */
#include "store/Locker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

#include "store/DirListFile.h"
#include "store/DisguiseTable.h"
#include "store/ListOwner.h"
#include "store/Messages.h"
#include "support/FaultyFileSystem.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

using test::TempDir;

// An owned copy of the generic lock-failure text, used by two cases of the failure table.
const std::string kLockFailed(messages::kLockFailed);

// Every test builds its rows in list through addFolder, so row indices follow the order of the
// addFolder calls.
class LockerTest : public test::StoreFixture {
protected:
    // A folder with one file in it, listed as open with the given disguise.
    std::size_t addFolder(const std::string& name, std::string_view disguise = "")
    {
        // Each folder holds file.txt with "content of <name>", which later tests read back to show
        // that the folder's contents survived a lock and an unlock. AddDir is checked with EXPECT,
        // so a failed add is recorded without stopping the test. The new row's index is
        // list.size() - 1, which assumes AddDir appends at the end.
        const std::string path = dir.makeDir(name);
        dir.writeFile(name + "/file.txt", "content of " + name);
        EXPECT_TRUE(AddDir(ctx, list, path, kStateDecrypted, disguise));
        return list.size() - 1;
    }
    std::string pathOf(std::size_t row) const { return std::string(list[row].path()); }
    // True only for UnlockResult::Unlocked. StillLocked and NotFound both count as false. The
    // DirList overload always unlocks row 0 of a separate list.
    bool unlocked(std::size_t row, bool rename) { return UnlockDir(ctx, list, row, rename) == UnlockResult::Unlocked; }
    bool unlocked(DirList& rows, bool rename) { return UnlockDir(ctx, rows, 0, rename) == UnlockResult::Unlocked; }
    static mode_t modeOf(const std::string& path)
    {
        struct stat info {};
        // Keeps only the permission bits (07777 drops the file-type bits). When stat fails it
        // returns 07777, a mode no test expects, so a missing path fails any mode comparison.
        return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
    }
    // Reads a file inside a folder whose access is withdrawn, closing it again afterwards.
    static std::string readInside(const std::string& folder, const std::string& name)
    {
        const mode_t mode = modeOf(folder);
        chmod(folder.c_str(), 0700);
        std::string bytes = entryThere(folder + "/" + name) ? TempDir::readFile(folder + "/" + name) : "<none>";
        chmod(folder.c_str(), mode);
        return bytes;
    }
    static bool entryThere(const std::string& path)
    {
        struct stat info {};
        // lstat rather than stat, so a symbolic link counts as present even when its target does
        // not exist.
        return lstat(path.c_str(), &info) == 0;
    }
    // Nobody but root gets in: no permission bits, and an ordinary user cannot even list it.
    static void expectClosed(const std::string& folder)
    {
        EXPECT_EQ(modeOf(folder), 0u) << folder;
        // Root bypasses permission bits, so for root only the mode is checked. An ordinary user
        // must get EACCES from opendir.
        if (geteuid() == 0)
            return;
        DIR* listing = opendir(folder.c_str());
        EXPECT_EQ(listing, nullptr) << folder;
        EXPECT_EQ(errno, EACCES) << folder;
        if (listing)
            closedir(listing);
    }
    bool isDir(const std::string& path) const { return fs.directoryExists(path); }
    std::string ini(const std::string& folder) const { return folder + "/desktop.ini"; }
    void expectState(std::size_t row, int image, std::string_view state)
    {
        EXPECT_EQ(list[row].imageIndex, image) << pathOf(row);
        EXPECT_EQ(list[row].stateWord(), state) << pathOf(row);
    }

    DirList list;
};

TEST_F(LockerTest, TypeALockRenamesToTheLockedNameAndUnlockRenamesBack)
{
    const auto row = addFolder("Photos");
    const std::string path = pathOf(row);

    // A mode other than the default, so the checks after unlock show that the exact earlier mode
    // comes back.
    ASSERT_EQ(chmod(path.c_str(), 0750), 0);

    ASSERT_TRUE(LockDir(ctx, list, row, false));
    expectState(row, kImageTypeA, kStateEncrypted);
    EXPECT_FALSE(isDir(path));
    EXPECT_TRUE(isDir(path + ".."));
    expectClosed(path + "..");

    ASSERT_TRUE(unlocked(row, false));
    expectState(row, kImageOpen, kStateDecrypted);
    EXPECT_TRUE(isDir(path));
    EXPECT_FALSE(isDir(path + ".."));
    EXPECT_EQ(modeOf(path), 0750u);
    // A size of 0 asks only for the attribute's length. -1 means the attribute no longer exists on
    // the folder.
    EXPECT_EQ(getxattr(path.c_str(), "user.cindermoor.mode", nullptr, 0), -1) << "the kept mode is gone";
    EXPECT_EQ(TempDir::readFile(path + "/file.txt"), "content of Photos");
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(LockerTest, EveryFolderComesBackWithItsOwnModeClosedOnesIncluded)
{
    // 0 and 0500 are folders their owner had already closed or made read-only. They still lock to
    // mode 0 and come back with their own mode.
    for (const mode_t mode : {mode_t{0}, mode_t{0500}, mode_t{0751}}) {
        SCOPED_TRACE(mode);
        const auto row = addFolder("Mode " + std::to_string(mode));
        ASSERT_EQ(chmod(pathOf(row).c_str(), mode), 0);
        ASSERT_TRUE(LockDir(ctx, list, row, false));
        EXPECT_EQ(modeOf(pathOf(row) + ".."), 0u);
        ASSERT_EQ(UnlockDir(ctx, list, row, false), UnlockResult::Unlocked);
        EXPECT_EQ(modeOf(pathOf(row)), mode) << "a folder its owner had closed stays closed";
        EXPECT_EQ(getxattr(pathOf(row).c_str(), "user.cindermoor.mode", nullptr, 0), -1);
    }
}

TEST_F(LockerTest, AnotherUsersFolderIsNeverLockedNotEvenByRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder away needs root; the ordinary user's case is tested end to end";
    const auto row = addFolder("Theirs");
    // Hands the folder to another uid. The lock must refuse it with kLockNotOwner and leave mode,
    // name and row unchanged.
    ASSERT_EQ(chown(pathOf(row).c_str(), 65534, 65534), 0);
    const mode_t before = modeOf(pathOf(row));

    EXPECT_FALSE(LockDir(ctx, list, row, false));
    expectState(row, kImageOpen, kStateDecrypted);
    EXPECT_EQ(modeOf(pathOf(row)), before);
    EXPECT_FALSE(fs.directoryExists(pathOf(row) + ".."));
    EXPECT_EQ(notifier.messages, std::vector<std::string>{std::string(messages::kLockNotOwner) + "\r" + pathOf(row)});
}

TEST_F(LockerTest, TypeALockFailureNamesTheFolderAndWhatHoldsItAndKeepsTheRow)
{
    // The suffix expected when this test program itself holds the folder, naming the program and
    // its process id.
    const std::string self = "core_tests, pid " + std::to_string(getpid());
    struct Case {
        const char* name;
        void (*prepare)(const std::string& path, int& heldFd);
        bool held;  // this test program holds the folder
        std::string_view message;
    };
    const Case cases[] = {
        {"file open inside",
         [](const std::string& path, int& fd) { fd = open((path + "/file.txt").c_str(), O_RDONLY); }, true,
         kLockFailed},
        {"locked name taken", [](const std::string& path, int&) { mkdir((path + "..").c_str(), 0700); }, false,
         messages::kLockNameTaken},
        {"folder gone", [](const std::string& path, int&) { rename(path.c_str(), (path + "-moved").c_str()); }, false,
         kLockFailed},
    };
    for (const Case& c : cases) {
        notifier.messages.clear();
        const auto row = addFolder(std::string("F ") + c.name);
        // fd stays -1 unless the case opens a file. It is closed at the end of each iteration, so
        // the next case's folder is not held.
        int fd = -1;
        c.prepare(pathOf(row), fd);
        EXPECT_FALSE(LockDir(ctx, list, row, false)) << c.name;
        expectState(row, kImageOpen, kStateDecrypted);
        const std::string named = std::string(c.message) + "\r" + pathOf(row);
        // Only the case where this process holds a file gets the "  (in use by …)" suffix, which
        // starts with two spaces.
        EXPECT_EQ(notifier.messages, std::vector<std::string>{c.held ? named + "  (in use by " + self + ")" : named})
            << c.name;
        if (fd >= 0)
            close(fd);
    }
}

TEST_F(LockerTest, ABatchWithSeveralRefusalsShowsOneBoxNamingEachFolder)
{
    const auto first = addFolder("First");
    const auto fine = addFolder("Fine");
    const auto second = addFolder("Second");
    dir.makeDir("First..");
    dir.makeDir("Second..");
    // Wrapping the notifier in a held HeldMessages lets LockDirs report every refusal first, so
    // the release can show them together in one box.
    HeldMessages held(notifier);
    const StoreContext heldCtx{fs, held};
    held.hold();
    // Rows::all().resolve(list) yields every row index, so all three folders are tried in list
    // order.
    const CommandResult result = LockDirs(heldCtx, list, Rows::all().resolve(list), false);
    EXPECT_TRUE(notifier.messages.empty()) << "nothing shows while held";
    held.release();
    // One box for the one kind of refusal, with each refused path after its own "\r".
    EXPECT_EQ(
        notifier.messages,
        std::vector<std::string>{std::string(messages::kLockNameTaken) + "\r" + pathOf(first) + "\r" + pathOf(second)});
    expectState(fine, kImageTypeA, kStateEncrypted);
    // Each folder's outcome, a refusal with the words the user saw for it.
    ASSERT_EQ(result.folders.size(), 3u);
    EXPECT_EQ(result.folders[0].outcome, Outcome::Refused);
    // The result's reason is the shown message without its first three characters, followed by a
    // space and the path, instead of the box's "\r".
    EXPECT_EQ(result.folders[0].reason, std::string(messages::kLockNameTaken).substr(3) + " " + pathOf(first));
    EXPECT_EQ(result.folders[1].outcome, Outcome::Done);
    EXPECT_EQ(result.folders[2].outcome, Outcome::Refused);
    EXPECT_EQ(result.count(Outcome::Refused), 2u);
}

TEST_F(LockerTest, TypeAUnlockFailsSilentlyWhenThePathIsTakenAgain)
{
    const auto row = addFolder("Docs");
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    // A new folder now occupies the plain path that the unlock would rename back to.
    dir.makeDir("Docs");
    dir.writeFile("Docs/new.txt", "new");

    // The rename back is not forced. The unlock reports StillLocked with no box, our folder stays
    // closed under Docs.., and the new folder's file is untouched.
    EXPECT_EQ(UnlockDir(ctx, list, row, false), UnlockResult::StillLocked);
    expectState(row, kImageTypeA, kStateEncrypted);
    expectClosed(pathOf(row) + "..");
    EXPECT_EQ(TempDir::readFile(pathOf(row) + "/new.txt"), "new");
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(LockerTest, TypeBWritesTheExactDesktopIniForEveryDisguise)
{
    // One folder per disguise, named after the disguise's letter. The desktop.ini must be exactly
    // the section line and the CLSID line, each ending in "\r\n".
    for (const DisguiseType& type : DisguiseTable()) {
        const auto row = addFolder(std::string("B-") + type.letter, type.name);
        ASSERT_TRUE(LockDir(ctx, list, row, false)) << type.letter;
        expectState(row, kImageTypeB, kStateTypeB);
        expectClosed(pathOf(row));
        EXPECT_EQ(readInside(pathOf(row), "desktop.ini"),
                  "[.ShellClassInfo]\r\nCLSID=" + std::string(type.classId) + "\r\n");
    }
    // Disguises are looked up by name, and the name may be given in the table's own non-ASCII
    // bytes.
    EXPECT_EQ(ClassIdForDisguise("Printer and Faxes"), "{2227A280-3AEA-1069-A2DE-08002B30309D}");
    EXPECT_EQ(ClassIdForDisguise("Web\xCE\xC4\xBC\xFE\xBC\xD0"), "{BDEADF00-C265-11d0-BCED-00A0C90AB50F}");
    EXPECT_EQ(ClassIdForDisguise("my computer"), "") << "look-up is case-sensitive";
}

TEST_F(LockerTest, TypeBWithoutRenameKeepsTheFolderAndUnlockDeletesTheFile)
{
    const auto row = addFolder("Taxes", "Scheduled Tasks");
    // 0705 is an unusual mode, so the check after unlock shows that the folder's own mode comes
    // back.
    ASSERT_EQ(chmod(pathOf(row).c_str(), 0705), 0);
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    expectState(row, kImageTypeB, kStateTypeB);
    expectClosed(pathOf(row));

    ASSERT_TRUE(unlocked(row, false));
    expectState(row, kImageOpen, kStateDecrypted);
    EXPECT_EQ(modeOf(pathOf(row)), 0705u);
    // Without a user file to put back, unlock deletes the desktop.ini it wrote.
    EXPECT_FALSE(fs.fileExists(ini(pathOf(row))));
    EXPECT_EQ(TempDir::readFile(pathOf(row) + "/file.txt"), "content of Taxes");
}

TEST_F(LockerTest, ADisguiseNameOutsideTheTableIsRefusedAndChangesNothing)
{
    dir.makeDir("elsewhere");
    // Names that are not in the table, including ones shaped like paths, which must not be used to
    // move the folder anywhere.
    const char* const names[] = {"Unknown Thing", "../elsewhere/moved", "my computer", "Fonts/"};
    for (const char* name : names) {
        notifier.messages.clear();
        // The row count makes each folder name unique across iterations.
        const auto row = addFolder(std::string("U") + std::to_string(list.size()), name);
        const std::string path = pathOf(row);
        const mode_t before = modeOf(path);

        // Refused even with renaming asked for. The folder keeps its path and mode, no desktop.ini
        // is written, nothing appears at elsewhere/moved, and exactly one kDisguiseUnknown box
        // names the folder.
        EXPECT_FALSE(LockDir(ctx, list, row, true)) << name;
        expectState(row, kImageOpen, kStateDecrypted);
        EXPECT_TRUE(isDir(path)) << name;
        EXPECT_EQ(modeOf(path), before) << name;
        EXPECT_FALSE(entryThere(ini(path))) << name;
        EXPECT_FALSE(entryThere(dir / "elsewhere/moved")) << name;
        ASSERT_EQ(notifier.messages.size(), 1u) << name;
        EXPECT_EQ(notifier.messages[0], std::string(messages::kDisguiseUnknown) + "\r" + path) << name;
    }
}

TEST_F(LockerTest, TypeBWithRenameMovesTheFolderToTheDisguiseNameInUtf8)
{
    struct Case {
        const char* gbk;
        const char* onDisk;
    };
    // Each disguise name is given in the list's GBK bytes. onDisk is the UTF-8 spelling the folder
    // must get on disk.
    const Case cases[] = {{"Control Panel", "Control Panel"},
                          {"\xBC\xC7\xCA\xC2\xB1\xBE", "\xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC"}};  // 记事本
    for (const Case& c : cases) {
        const auto row = addFolder(std::string("R-") + c.onDisk, c.gbk);
        const std::string path = pathOf(row);
        ASSERT_TRUE(LockDir(ctx, list, row, true));
        expectState(row, kImageTypeB, kStateTypeB);
        // With renaming, the folder leaves its own path and sits, closed, under the UTF-8 disguise
        // name in the same parent folder.
        EXPECT_FALSE(isDir(path));
        ASSERT_TRUE(isDir(dir / c.onDisk)) << c.onDisk;
        expectClosed(dir / c.onDisk);
        EXPECT_NE(readInside(dir / c.onDisk, "desktop.ini"), "<none>");

        // Unlocking with renaming moves it back to its own path and removes the desktop.ini.
        ASSERT_TRUE(unlocked(row, true));
        expectState(row, kImageOpen, kStateDecrypted);
        EXPECT_TRUE(isDir(path));
        EXPECT_FALSE(isDir(dir / c.onDisk));
        EXPECT_FALSE(fs.fileExists(ini(path)));
    }
}

TEST_F(LockerTest, TypeBUnlockUndoesTheLockWhateverTheRenameOptionSaysNow)
{
    const auto row = addFolder("Music", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, row, true));
    ASSERT_TRUE(isDir(dir / "Fonts"));

    // The unlock goes by where the folder actually is. A folder moved to Fonts at lock time is
    // moved back even though the unlock asks for no rename.
    ASSERT_TRUE(unlocked(row, false));  // option switched off meanwhile
    expectState(row, kImageOpen, kStateDecrypted);
    EXPECT_TRUE(isDir(pathOf(row)));
    EXPECT_FALSE(isDir(dir / "Fonts"));
    EXPECT_EQ(TempDir::readFile(pathOf(row) + "/file.txt"), "content of Music");
}

TEST_F(LockerTest, TypeBUnlockMovesBackOnlyItsOwnFolder)
{
    // A stranger's folder under the disguise name is never moved, whatever the rename option,
    // and a row whose folder is still disguised stays locked.
    struct Case {
        const char* name;
        bool renameAtLock;
        bool renameAtUnlock;
        bool newFolderAtPath;  // our folder sits under the disguise name, a new one at its path
        UnlockResult expected;
    };
    const Case cases[] = {
        {"stranger, option off", false, false, false, UnlockResult::NotFound},
        {"stranger, option on", false, true, false, UnlockResult::NotFound},
        {"ours disguised, new folder at its path", true, true, true, UnlockResult::StillLocked},
        {"ours disguised, new folder at its path, option off", true, false, true, UnlockResult::StillLocked},
    };
    for (const Case& c : cases) {
        // A fresh parent folder per case, so each case's Work and Fonts folders start from
        // nothing.
        TempDir parent;
        const std::string path = parent.makeDir("Work");
        parent.writeFile("Work/file.txt", "ours");
        DirList rows;
        ASSERT_TRUE(AddDir(ctx, rows, path, kStateDecrypted, "Fonts"));
        ASSERT_TRUE(LockDir(ctx, rows, 0, c.renameAtLock)) << c.name;
        // With rename at lock, Work has moved to Fonts, so a new Work can be made at the row's
        // path. Otherwise our closed folder is opened to 0700, moved away, and a stranger's Fonts
        // folder takes the disguise name.
        if (c.newFolderAtPath) {
            ASSERT_TRUE(isDir(parent / "Fonts"));
            parent.makeDir("Work");
            parent.writeFile("Work/other.txt", "new");
        } else {
            ASSERT_EQ(chmod(path.c_str(), 0700), 0);
            ASSERT_EQ(rename(path.c_str(), (parent / "elsewhere").c_str()), 0);  // our folder went away
            parent.makeDir("Fonts");  // a real folder of that name
            parent.writeFile("Fonts/theirs.txt", "theirs");
        }

        // NotFound when our folder is under none of its names. StillLocked when ours is disguised
        // but its path is taken. In neither case does the row's state word change.
        EXPECT_EQ(UnlockDir(ctx, rows, 0, c.renameAtUnlock), c.expected) << c.name;
        EXPECT_EQ(rows[0].stateWord(), kStateTypeB) << c.name;
        EXPECT_TRUE(isDir(parent / "Fonts")) << c.name;
        if (c.newFolderAtPath) {
            // Our folder stays closed under Fonts, and the new Work folder keeps its own file.
            expectClosed(parent / "Fonts");
            EXPECT_EQ(TempDir::readFile(path + "/other.txt"), "new") << c.name;
        } else {
            // The stranger's Fonts folder keeps its file and is never moved to our path.
            EXPECT_EQ(TempDir::readFile(parent / "Fonts/theirs.txt"), "theirs") << c.name;
            EXPECT_FALSE(isDir(path)) << c.name;
        }
    }
}

TEST_F(LockerTest, TypeBRenameOfAFolderInUseFailsQuietly)
{
    const auto row = addFolder("Busy", "My Computer");
    // An open file inside makes the rename to the disguise name fail.
    const int fd = open((pathOf(row) + "/file.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The lock still succeeds as an in-place disguise: the folder stays at its path, closed and
    // holding a desktop.ini, and no box is shown.
    ASSERT_TRUE(LockDir(ctx, list, row, true));
    expectState(row, kImageTypeB, kStateTypeB);
    EXPECT_TRUE(isDir(pathOf(row)));
    EXPECT_FALSE(isDir(dir / "My Computer"));
    expectClosed(pathOf(row));
    EXPECT_NE(readInside(pathOf(row), "desktop.ini"), "<none>");
    EXPECT_TRUE(notifier.messages.empty());

    // Unlocking with renaming asked for also works, because the folder was never moved.
    ASSERT_TRUE(unlocked(row, true));
    expectState(row, kImageOpen, kStateDecrypted);
    EXPECT_FALSE(fs.fileExists(ini(pathOf(row))));
    close(fd);
}

TEST_F(LockerTest, UsersOwnDesktopIniIsSetAsideAndPutBack)
{
    const std::string own = "[.ShellClassInfo]\r\nIconResource=C:\\icons\\mine.ico,0\r\n";
    const auto row = addFolder("Mine", "Fonts");
    dir.writeFile("Mine/desktop.ini", own);

    ASSERT_TRUE(LockDir(ctx, list, row, false));
    // While locked, the folder's desktop.ini is the disguise, not the user's file.
    EXPECT_NE(readInside(pathOf(row), "desktop.ini"), own);
    // Locking again (the command line does so without looking at the state) must not take our
    // own file for the user's.
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    ASSERT_TRUE(unlocked(row, false));

    // After the unlock the user's own file is back byte for byte, and no set-aside copy under
    // kSetAsideDesktopIni is left.
    EXPECT_EQ(TempDir::readFile(ini(pathOf(row))), own);
    EXPECT_FALSE(fs.fileExists(pathOf(row) + "/" + std::string(kSetAsideDesktopIni)));
}

TEST_F(LockerTest, RelockWithoutAUserFileLeavesNothingBehindAtUnlock)
{
    const auto row = addFolder("Plain", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    // The second lock finds only our own desktop.ini, so nothing may be set aside as if it were
    // the user's.
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    ASSERT_TRUE(unlocked(row, false));
    EXPECT_FALSE(fs.fileExists(ini(pathOf(row))));
    EXPECT_FALSE(fs.fileExists(pathOf(row) + "/" + std::string(kSetAsideDesktopIni)));
}

TEST_F(LockerTest, BatchRoutinesActOnTheGivenRowsByState)
{
    const auto open = addFolder("Open");
    const auto lockedA = addFolder("LockedA");
    const auto lockedB = addFolder("LockedB", "Fonts");
    const auto unselected = addFolder("Unselected");
    ASSERT_TRUE(LockDir(ctx, list, lockedA, false));
    ASSERT_TRUE(LockDir(ctx, list, lockedB, false));
    // unselected is left out of chosen, so no batch call below may touch it.
    const std::vector<std::size_t> chosen{open, lockedA, lockedB};

    const CommandResult locked = LockDirs(ctx, list, chosen, false);  // only the open row changes
    ASSERT_EQ(locked.folders.size(), 1u) << "rows locked already are not in the result";
    EXPECT_EQ(locked.folders[0].path, pathOf(open));
    EXPECT_TRUE(locked.allDone());
    expectState(open, kImageTypeA, kStateEncrypted);
    expectState(lockedA, kImageTypeA, kStateEncrypted);
    expectState(lockedB, kImageTypeB, kStateTypeB);
    expectState(unselected, kImageOpen, kStateDecrypted);
    EXPECT_TRUE(notifier.messages.empty()) << "locked rows are skipped, not retried";

    // Toggle flips each chosen row by its current state. All three start locked after LockDirs, so
    // all come back open.
    ToggleDirs(ctx, list, chosen, false);
    expectState(open, kImageOpen, kStateDecrypted);
    expectState(lockedA, kImageOpen, kStateDecrypted);
    expectState(lockedB, kImageOpen, kStateDecrypted);
    // The second toggle locks each row again the way its row describes it. LockedB keeps its
    // "Fonts" disguise and returns to kImageTypeB, not to a renamed lock.
    ToggleDirs(ctx, list, chosen, false);
    expectState(open, kImageTypeA, kStateEncrypted);
    expectState(lockedB, kImageTypeB, kStateTypeB);

    EXPECT_TRUE(UnlockDirs(ctx, list, chosen, false).allDone());
    for (const auto row : {open, lockedA, lockedB, unselected})
        expectState(row, kImageOpen, kStateDecrypted);
    EXPECT_TRUE(isDir(pathOf(open)));
}

TEST_F(LockerTest, RemoveUnlocksAndDeletesTheGivenRows)
{
    const auto first = addFolder("First");
    addFolder("Second");
    const auto third = addFolder("Third", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, first, false));
    ASSERT_TRUE(LockDir(ctx, list, third, true));
    // Both rows are unlocked before they are deleted. Third had been renamed to Fonts and comes
    // back to its own name without its desktop.ini.
    EXPECT_TRUE(RemoveDirs(ctx, list, std::vector<std::size_t>{first, third}, true).allDone());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path(), dir / "Second");
    EXPECT_TRUE(isDir(dir / "First"));
    EXPECT_TRUE(isDir(dir / "Third"));
    EXPECT_FALSE(fs.fileExists(dir / "Third/desktop.ini"));
    EXPECT_TRUE(notifier.messages.empty());
    // The row that is left is found at index 0, so indices close up after the deletions.
    EXPECT_EQ(list.findPath(dir / "Second"), 0u);
}

TEST_F(LockerTest, RemoveKeepsARowWhoseFolderCannotBeUnlocked)
{
    test::FaultyFileSystem faulty(fs);
    const StoreContext faultyCtx{faulty, notifier};
    const auto stuck = addFolder("Stuck");
    const auto fine = addFolder("Fine");
    const auto alsoStuck = addFolder("AlsoStuck", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, stuck, false));
    ASSERT_TRUE(LockDir(ctx, list, fine, false));
    ASSERT_TRUE(LockDir(ctx, list, alsoStuck, true));
    // Existing comment covers the move; with Stuck taken, the rename back of Stuck.. must fail.
    dir.makeDir("Stuck");  // the plain name is taken: the rename back must fail
    faulty.failMove(3);  // after "Stuck" and "Fine", "Fonts" is in use and cannot move back

    const CommandResult result = RemoveDirs(faultyCtx, list, Rows::all().resolve(list), true);
    ASSERT_EQ(result.folders.size(), 3u);
    EXPECT_EQ(result.folders[0].outcome, Outcome::Refused);
    // For this refusal the reason holds only the folder's path.
    EXPECT_EQ(result.folders[0].reason, dir / "Stuck");
    EXPECT_EQ(result.folders[1].outcome, Outcome::Done);
    EXPECT_EQ(result.folders[2].outcome, Outcome::Refused);
    // Rows that could not be unlocked stay in the list, in their original order and locked state,
    // and their folders stay closed. Fine is unlocked and removed.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path(), dir / "Stuck");
    expectState(0, kImageTypeA, kStateEncrypted);
    expectClosed(dir / "Stuck..");
    EXPECT_EQ(list[1].path(), dir / "AlsoStuck");
    expectState(1, kImageTypeB, kStateTypeB);
    expectClosed(dir / "Fonts");
    EXPECT_TRUE(isDir(dir / "Fine"));
    // One kRemoveKeptLocked box lists every row that was kept.
    EXPECT_EQ(notifier.messages,
              std::vector<std::string>{std::string(messages::kRemoveKeptLocked) + "\r" + (dir / "Stuck") + "\r"
                                       + (dir / "AlsoStuck")});
}

TEST_F(LockerTest, RemoveDropsARowWhoseFolderIsUnderNoneOfItsNamesAndSaysWhich)
{
    const auto goneA = addFolder("GoneA");
    const auto kept = addFolder("Kept");
    const auto goneB = addFolder("GoneB", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, goneA, false));
    ASSERT_TRUE(LockDir(ctx, list, kept, false));
    ASSERT_TRUE(LockDir(ctx, list, goneB, true));
    for (const char* name : {"GoneA..", "Fonts"}) {
        // The locked folders are opened to 0700 and moved to names that are neither their path nor
        // their locked or disguise name.
        chmod((dir / name).c_str(), 0700);
        ASSERT_EQ(rename((dir / name).c_str(), (dir / (std::string("moved-") + name)).c_str()), 0);
    }
    // Remove drops both rows as NotFound, leaves Kept alone, and names both paths in one
    // kRemoveNotFound box.
    const CommandResult result = RemoveDirs(ctx, list, std::vector<std::size_t>{goneA, goneB}, false);
    EXPECT_EQ(result.count(Outcome::NotFound), 2u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path(), dir / "Kept");
    EXPECT_EQ(notifier.messages,
              std::vector<std::string>{std::string(messages::kRemoveNotFound) + "\r" + (dir / "GoneA") + "\r"
                                       + (dir / "GoneB")});
}

TEST_F(LockerTest, RemoveUnlocksARowWhoseStateWordWasLost)
{
    // Rows straight from a damaged file, before any reconciliation.
    const auto renamed = addFolder("Renamed");
    const auto disguised = addFolder("Disguised", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, renamed, false));
    ASSERT_TRUE(LockDir(ctx, list, disguised, true));
    // Sub-item 0 holds the state word. One row gets it emptied and the other gets a word that is
    // not a state at all.
    list[renamed].setSubItem(0, "");
    list[disguised].setSubItem(0, "garbled");

    // Remove still unlocks both folders from where they actually are (Renamed.. and Fonts) before
    // dropping the rows: contents come back at the plain paths, and the disguise's desktop.ini is
    // gone.
    RemoveDirs(ctx, list, Rows::all().resolve(list), false);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(TempDir::readFile(dir / "Renamed/file.txt"), "content of Renamed");
    EXPECT_EQ(TempDir::readFile(dir / "Disguised/file.txt"), "content of Disguised");
    EXPECT_FALSE(entryThere(dir / "Disguised/desktop.ini"));
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(LockerTest, ALockWhoseAccessCannotBeWithdrawnIsUndone)
{
    struct Case {
        const char* name;
        platform::WithdrawResult refusal;
        std::string_view message;
        const char* disguise;
        bool rename;
    };
    const Case cases[] = {
        {"another user's, by renaming", platform::WithdrawResult::NotOwner, messages::kLockNotOwner, "", false},
        {"chmod refused, by renaming", platform::WithdrawResult::Failed, messages::kLockAccessFailed, "", false},
        {"another user's, disguised", platform::WithdrawResult::NotOwner, messages::kLockNotOwner, "Fonts", false},
        {"another user's, disguised and renamed", platform::WithdrawResult::NotOwner, messages::kLockNotOwner, "Fonts",
         true},
    };
    const std::string own = "[.ShellClassInfo]\r\nIconResource=mine.ico,0\r\n";
    for (const Case& c : cases) {
        // A new faulty file system per case, so the refusal is armed for this case only.
        test::FaultyFileSystem faulty(fs);
        // Makes the step that withdraws access report this refusal instead of succeeding.
        faulty.refuseWithdraw(c.refusal);
        const StoreContext faultyCtx{faulty, notifier};
        notifier.messages.clear();
        TempDir parent;
        const std::string path = parent.makeDir("Shared");
        parent.writeFile("Shared/desktop.ini", own);
        DirList rows;
        // The row is added through the real context. Only the lock meets the refusal.
        ASSERT_TRUE(AddDir(ctx, rows, path, kStateDecrypted, c.disguise));

        // The lock must be undone completely: state and image open, the folder at its path,
        // neither Shared.. nor Fonts left, the user's desktop.ini back, no set-aside copy, and one
        // box whose text matches the refusal.
        EXPECT_FALSE(LockDir(faultyCtx, rows, 0, c.rename)) << c.name;
        EXPECT_EQ(rows[0].stateWord(), kStateDecrypted) << c.name;
        EXPECT_EQ(rows[0].imageIndex, kImageOpen) << c.name;
        EXPECT_TRUE(isDir(path)) << c.name;
        EXPECT_FALSE(isDir(path + "..")) << c.name;
        EXPECT_FALSE(isDir(parent / "Fonts")) << c.name;
        EXPECT_EQ(TempDir::readFile(path + "/desktop.ini"), own) << c.name;
        EXPECT_FALSE(entryThere(path + "/" + std::string(kSetAsideDesktopIni))) << c.name;
        EXPECT_EQ(notifier.messages, std::vector<std::string>{std::string(c.message) + "\r" + path}) << c.name;
    }
}

TEST_F(LockerTest, AnUnlockWhoseRenameFailsKeepsTheFolderClosed)
{
    test::FaultyFileSystem faulty(fs);
    const StoreContext faultyCtx{faulty, notifier};
    const auto byName = addFolder("ByName");
    const auto disguised = addFolder("Disguised", "Control Panel");
    ASSERT_TRUE(LockDir(ctx, list, byName, false));
    ASSERT_TRUE(LockDir(ctx, list, disguised, true));

    for (const auto row : {byName, disguised}) {
        // Armed again before each unlock, so each call's own rename back fails.
        faulty.failMove(1);
        // A failed rename leaves the row locked and the folder closed under its locked or disguise
        // name.
        EXPECT_EQ(UnlockDir(faultyCtx, list, row, true), UnlockResult::StillLocked) << pathOf(row);
    }
    expectState(byName, kImageTypeA, kStateEncrypted);
    expectClosed(dir / "ByName..");
    expectState(disguised, kImageTypeB, kStateTypeB);
    expectClosed(dir / "Control Panel");

    for (const auto row : {byName, disguised})
        EXPECT_TRUE(unlocked(row, false)) << "and it can be unlocked once the folder is free";
    EXPECT_EQ(TempDir::readFile(dir / "ByName/file.txt"), "content of ByName");
    EXPECT_EQ(TempDir::readFile(dir / "Disguised/file.txt"), "content of Disguised");
}

TEST_F(LockerTest, UsersOwnDesktopIniOfAnyKindIsSetAsideAndPutBack)
{
    struct Case {
        const char* name;
        void (*make)(const std::string& entry);
        std::string (*describe)(const std::string& entry);
    };
    // Reads a link's target into a buffer that keeps one byte for the terminator. A non-link
    // reports "<not a link>", so any change of kind shows in the comparison.
    const auto linkTarget = [](const std::string& entry) {
        char target[256] = {};
        const ssize_t length = readlink(entry.c_str(), target, sizeof target - 1);
        return length < 0 ? std::string("<not a link>") : std::string(target, static_cast<std::size_t>(length));
    };
    const Case cases[] = {
        {"dangling link", [](const std::string& e) { ASSERT_EQ(symlink("no-such-file", e.c_str()), 0); }, linkTarget},
        {"link to a folder", [](const std::string& e) { ASSERT_EQ(symlink("sub", e.c_str()), 0); }, linkTarget},
        {"folder",
         [](const std::string& e) {
             ASSERT_EQ(mkdir(e.c_str(), 0755), 0);
             // An empty file inside the folder, so describe can tell that the folder's contents
             // survived.
             ASSERT_EQ(close(open((e + "/inside").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
         },
         [](const std::string& e) { return entryThere(e + "/inside") ? std::string("folder with inside") : "?"; }},
    };
    for (const Case& c : cases) {
        // Every kind of entry is tried both with and without renaming to the disguise name.
        for (const bool rename : {false, true}) {
            TempDir parent;
            const std::string path = parent.makeDir("Mine/sub");
            const std::string folder = parent / "Mine";
            const std::string entry = folder + "/desktop.ini";
            c.make(entry);
            const std::string before = c.describe(entry);
            DirList rows;
            ASSERT_TRUE(AddDir(ctx, rows, folder, kStateDecrypted, "Fonts"));

            ASSERT_TRUE(LockDir(ctx, rows, 0, rename)) << c.name;
            ASSERT_TRUE(unlocked(rows, rename)) << c.name;
            // The user's entry must come back as the same kind with the same target or contents,
            // and the "sub" folder a link points to must be left in place.
            EXPECT_EQ(c.describe(entry), before) << c.name << " rename " << rename;
            EXPECT_TRUE(isDir(path)) << c.name << " the link's target is untouched";
            EXPECT_FALSE(entryThere(folder + "/" + std::string(kSetAsideDesktopIni))) << c.name;
        }
    }
}

TEST_F(LockerTest, UnlockListedDirsRestoresOnlyFoldersLockedByRenaming)
{
    const auto open = addFolder("Open");
    const auto lockedA = addFolder("LockedA");
    const auto lockedB = addFolder("LockedB", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, lockedA, false));
    ASSERT_TRUE(LockDir(ctx, list, lockedB, true));
    SaveDirList(ctx, list, itemFile());

    // Reads the saved item file without any ListOwner. Only the ".." rename of LockedA is undone.
    UnlockListedDirs(ctx, itemFile(), kSubItemCount);
    EXPECT_TRUE(isDir(pathOf(open)));
    EXPECT_TRUE(isDir(pathOf(lockedA)));
    EXPECT_FALSE(isDir(pathOf(lockedA) + ".."));
    EXPECT_TRUE(isDir(dir / "Fonts")) << "disguises are not undone by the list-free unlock";

    // A missing item file is not an error, so this call is expected to return quietly.
    UnlockListedDirs(ctx, dir / "missing.fli", kSubItemCount);  // nothing to do, no error
}

TEST_F(LockerTest, UnlockRenamedDirNeedsTheLockSuffix)
{
    const std::string locked = dir.makeDir("Old..");
    // Only a path ending in ".." followed by a separator counts as a locked address, so this call
    // changes nothing.
    UnlockRenamedDir(ctx, locked);  // no trailing separator: not a locked address
    EXPECT_TRUE(isDir(locked));
    // With the separator, Old.. is renamed back to Old.
    UnlockRenamedDir(ctx, locked + "/");
    EXPECT_TRUE(isDir(dir / "Old"));
    EXPECT_FALSE(isDir(locked));
}

}  // namespace
}  // namespace cm::store
