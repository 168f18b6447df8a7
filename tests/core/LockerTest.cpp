#include "store/Locker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "store/DirListFile.h"
#include "store/DisguiseTable.h"
#include "store/Messages.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

using test::TempDir;

const std::string kLockFailed(messages::kLockFailed);

class LockerTest : public test::StoreFixture {
protected:
    // A folder with one file in it, listed as open with the given disguise.
    std::size_t addFolder(const std::string& name, std::string_view disguise = "")
    {
        const std::string path = dir.makeDir(name);
        dir.writeFile(name + "/file.txt", "content of " + name);
        EXPECT_TRUE(AddDir(ctx, list, path, kStateDecrypted, disguise));
        return list.size() - 1;
    }
    std::string pathOf(std::size_t row) const { return list[row].path(); }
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

    ASSERT_TRUE(LockDir(ctx, list, row, false));
    expectState(row, kImageTypeA, kStateEncrypted);
    EXPECT_FALSE(isDir(path));
    EXPECT_TRUE(isDir(path + ".."));
    EXPECT_EQ(TempDir::readFile(path + "../file.txt"), "content of Photos");

    ASSERT_TRUE(UnlockDir(ctx, list, row, false));
    expectState(row, kImageOpen, kStateDecrypted);
    EXPECT_TRUE(isDir(path));
    EXPECT_FALSE(isDir(path + ".."));
    EXPECT_EQ(TempDir::readFile(path + "/file.txt"), "content of Photos");
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(LockerTest, TypeALockFailureShowsOneMessageAndKeepsTheRow)
{
    struct Case {
        const char* name;
        void (*prepare)(const std::string& path, int& heldFd);
    };
    const Case cases[] = {
        {"file open inside",
         [](const std::string& path, int& fd) { fd = open((path + "/file.txt").c_str(), O_RDONLY); }},
        {"locked name taken", [](const std::string& path, int&) { mkdir((path + "..").c_str(), 0700); }},
        {"folder gone", [](const std::string& path, int&) { rename(path.c_str(), (path + "-moved").c_str()); }},
    };
    for (const Case& c : cases) {
        notifier.messages.clear();
        const auto row = addFolder(std::string("F ") + c.name);
        int fd = -1;
        c.prepare(pathOf(row), fd);
        EXPECT_FALSE(LockDir(ctx, list, row, false)) << c.name;
        expectState(row, kImageOpen, kStateDecrypted);
        EXPECT_EQ(notifier.messages, std::vector<std::string>{kLockFailed}) << c.name;
        if (fd >= 0)
            close(fd);
    }
}

TEST_F(LockerTest, TypeAUnlockFailsSilentlyWhenThePathIsTakenAgain)
{
    const auto row = addFolder("Docs");
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    dir.makeDir("Docs");
    dir.writeFile("Docs/new.txt", "new");

    EXPECT_FALSE(UnlockDir(ctx, list, row, false));
    expectState(row, kImageTypeA, kStateEncrypted);
    EXPECT_EQ(TempDir::readFile(pathOf(row) + "../file.txt"), "content of Docs");
    EXPECT_EQ(TempDir::readFile(pathOf(row) + "/new.txt"), "new");
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(LockerTest, TypeBWritesTheExactDesktopIniForEveryDisguise)
{
    for (const DisguiseType& type : DisguiseTable()) {
        const auto row = addFolder(std::string("B-") + type.letter, type.name);
        ASSERT_TRUE(LockDir(ctx, list, row, false)) << type.letter;
        expectState(row, kImageTypeB, kStateTypeB);
        EXPECT_EQ(TempDir::readFile(ini(pathOf(row))),
                  "[.ShellClassInfo]\r\nCLSID=" + std::string(type.classId) + "\r\n");
    }
    EXPECT_EQ(ClassIdForDisguise("Printer and Faxes"), "{2227A280-3AEA-1069-A2DE-08002B30309D}");
    EXPECT_EQ(ClassIdForDisguise("Web\xCE\xC4\xBC\xFE\xBC\xD0"), "{BDEADF00-C265-11d0-BCED-00A0C90AB50F}");
    EXPECT_EQ(ClassIdForDisguise("my computer"), "") << "look-up is case-sensitive";
}

TEST_F(LockerTest, TypeBWithoutRenameKeepsTheFolderAndUnlockDeletesTheFile)
{
    const auto row = addFolder("Taxes", "Unknown Thing");  // not in the table: empty identifier
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    expectState(row, kImageTypeB, kStateTypeB);
    EXPECT_EQ(TempDir::readFile(ini(pathOf(row))), "[.ShellClassInfo]\r\nCLSID=\r\n");

    ASSERT_TRUE(UnlockDir(ctx, list, row, false));
    expectState(row, kImageOpen, kStateDecrypted);
    EXPECT_FALSE(fs.fileExists(ini(pathOf(row))));
    EXPECT_EQ(TempDir::readFile(pathOf(row) + "/file.txt"), "content of Taxes");
}

TEST_F(LockerTest, TypeBWithRenameMovesTheFolderToTheDisguiseNameInUtf8)
{
    struct Case {
        const char* gbk;
        const char* onDisk;
    };
    const Case cases[] = {{"Control Panel", "Control Panel"},
                          {"\xBC\xC7\xCA\xC2\xB1\xBE", "\xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC"}};  // 记事本
    for (const Case& c : cases) {
        const auto row = addFolder(std::string("R-") + c.onDisk, c.gbk);
        const std::string path = pathOf(row);
        ASSERT_TRUE(LockDir(ctx, list, row, true));
        expectState(row, kImageTypeB, kStateTypeB);
        EXPECT_FALSE(isDir(path));
        ASSERT_TRUE(isDir(dir / c.onDisk)) << c.onDisk;
        EXPECT_TRUE(fs.fileExists(ini(dir / c.onDisk)));

        ASSERT_TRUE(UnlockDir(ctx, list, row, true));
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

    ASSERT_TRUE(UnlockDir(ctx, list, row, false));  // option switched off meanwhile
    expectState(row, kImageOpen, kStateDecrypted);
    EXPECT_TRUE(isDir(pathOf(row)));
    EXPECT_FALSE(isDir(dir / "Fonts"));
    EXPECT_EQ(TempDir::readFile(pathOf(row) + "/file.txt"), "content of Music");
}

TEST_F(LockerTest, TypeBUnlockLeavesAStrangersFolderOfTheDisguiseNameAlone)
{
    const auto row = addFolder("Work", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    ASSERT_EQ(rename(pathOf(row).c_str(), (dir / "elsewhere").c_str()), 0);  // our folder went away
    dir.makeDir("Fonts");                                                    // a real folder of that name

    UnlockDir(ctx, list, row, false);
    EXPECT_TRUE(isDir(dir / "Fonts")) << "a folder without our desktop.ini is not ours to move";
    EXPECT_FALSE(isDir(pathOf(row)));
}

TEST_F(LockerTest, TypeBRenameOfAFolderInUseFailsQuietly)
{
    const auto row = addFolder("Busy", "My Computer");
    const int fd = open((pathOf(row) + "/file.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(LockDir(ctx, list, row, true));
    expectState(row, kImageTypeB, kStateTypeB);
    EXPECT_TRUE(isDir(pathOf(row)));
    EXPECT_FALSE(isDir(dir / "My Computer"));
    EXPECT_TRUE(fs.fileExists(ini(pathOf(row))));
    EXPECT_TRUE(notifier.messages.empty());

    ASSERT_TRUE(UnlockDir(ctx, list, row, true));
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
    EXPECT_NE(TempDir::readFile(ini(pathOf(row))), own);
    // Locking again (the command line does so without looking at the state) must not take our
    // own file for the user's.
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    ASSERT_TRUE(UnlockDir(ctx, list, row, false));

    EXPECT_EQ(TempDir::readFile(ini(pathOf(row))), own);
    EXPECT_FALSE(fs.fileExists(pathOf(row) + "/" + std::string(kSetAsideDesktopIni)));
}

TEST_F(LockerTest, RelockWithoutAUserFileLeavesNothingBehindAtUnlock)
{
    const auto row = addFolder("Plain", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    ASSERT_TRUE(LockDir(ctx, list, row, false));
    ASSERT_TRUE(UnlockDir(ctx, list, row, false));
    EXPECT_FALSE(fs.fileExists(ini(pathOf(row))));
    EXPECT_FALSE(fs.fileExists(pathOf(row) + "/" + std::string(kSetAsideDesktopIni)));
}

TEST_F(LockerTest, BatchRoutinesActOnSelectedRowsByState)
{
    const auto open = addFolder("Open");
    const auto lockedA = addFolder("LockedA");
    const auto lockedB = addFolder("LockedB", "Fonts");
    const auto unselected = addFolder("Unselected");
    ASSERT_TRUE(LockDir(ctx, list, lockedA, false));
    ASSERT_TRUE(LockDir(ctx, list, lockedB, false));
    list.selectAll();
    list[unselected].selected = false;

    LockSelectedDirs(ctx, list, false);  // only the open row changes
    expectState(open, kImageTypeA, kStateEncrypted);
    expectState(lockedA, kImageTypeA, kStateEncrypted);
    expectState(lockedB, kImageTypeB, kStateTypeB);
    expectState(unselected, kImageOpen, kStateDecrypted);
    EXPECT_TRUE(notifier.messages.empty()) << "locked rows are skipped, not retried";

    ToggleSelectedDirs(ctx, list, false);
    expectState(open, kImageOpen, kStateDecrypted);
    expectState(lockedA, kImageOpen, kStateDecrypted);
    expectState(lockedB, kImageOpen, kStateDecrypted);
    ToggleSelectedDirs(ctx, list, false);
    expectState(open, kImageTypeA, kStateEncrypted);
    expectState(lockedB, kImageTypeB, kStateTypeB);

    UnlockSelectedDirs(ctx, list, false);
    for (const auto row : {open, lockedA, lockedB, unselected})
        expectState(row, kImageOpen, kStateDecrypted);
    EXPECT_TRUE(isDir(pathOf(open)));
}

TEST_F(LockerTest, RemoveUnlocksAndDeletesSelectedRows)
{
    const auto first = addFolder("First");
    addFolder("Second");
    const auto third = addFolder("Third", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, first, false));
    ASSERT_TRUE(LockDir(ctx, list, third, true));
    list[first].selected = list[third].selected = true;

    RemoveSelectedDirs(ctx, list, true);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path(), dir / "Second");
    EXPECT_TRUE(isDir(dir / "First"));
    EXPECT_TRUE(isDir(dir / "Third"));
    EXPECT_FALSE(fs.fileExists(dir / "Third/desktop.ini"));
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_EQ(list.findPath(dir / "Second"), 0u);
}

TEST_F(LockerTest, RemoveKeepsARowWhoseFolderCannotBeUnlocked)
{
    const auto stuck = addFolder("Stuck");
    const auto fine = addFolder("Fine");
    const auto alsoStuck = addFolder("AlsoStuck", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, stuck, false));
    ASSERT_TRUE(LockDir(ctx, list, fine, false));
    ASSERT_TRUE(LockDir(ctx, list, alsoStuck, true));
    dir.makeDir("Stuck");      // the plain name is taken: the rename back must fail
    const int fd = open((dir / "Fonts/file.txt").c_str(), O_RDONLY);  // in use: cannot move back
    list.selectAll();

    RemoveSelectedDirs(ctx, list, true);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path(), dir / "Stuck");
    expectState(0, kImageTypeA, kStateEncrypted);
    EXPECT_EQ(list[1].path(), dir / "AlsoStuck");
    expectState(1, kImageTypeB, kStateTypeB);
    EXPECT_TRUE(isDir(dir / "Fine"));
    EXPECT_EQ(notifier.messages, std::vector<std::string>{std::string(messages::kRemoveKeptLocked)});
    close(fd);
}

TEST_F(LockerTest, UnlockListedDirsRestoresOnlyFoldersLockedByRenaming)
{
    const auto open = addFolder("Open");
    const auto lockedA = addFolder("LockedA");
    const auto lockedB = addFolder("LockedB", "Fonts");
    ASSERT_TRUE(LockDir(ctx, list, lockedA, false));
    ASSERT_TRUE(LockDir(ctx, list, lockedB, true));
    SaveDirList(ctx, list, itemFile());

    UnlockListedDirs(ctx, itemFile(), kSubItemCount);
    EXPECT_TRUE(isDir(pathOf(open)));
    EXPECT_TRUE(isDir(pathOf(lockedA)));
    EXPECT_FALSE(isDir(pathOf(lockedA) + ".."));
    EXPECT_TRUE(isDir(dir / "Fonts")) << "disguises are not undone by the list-free unlock";

    UnlockListedDirs(ctx, dir / "missing.fli", kSubItemCount);  // nothing to do, no error
}

TEST_F(LockerTest, UnlockRenamedDirNeedsTheLockSuffix)
{
    const std::string locked = dir.makeDir("Old..");
    UnlockRenamedDir(ctx, locked);  // no trailing separator: not a locked address
    EXPECT_TRUE(isDir(locked));
    UnlockRenamedDir(ctx, locked + "/");
    EXPECT_TRUE(isDir(dir / "Old"));
    EXPECT_FALSE(isDir(locked));
}

}  // namespace
}  // namespace cm::store
