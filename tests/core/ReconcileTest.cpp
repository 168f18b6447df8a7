/*
 * Checks the repair of a folder list against the disk. ReconcileDirList sets each row's state word
 * and image index from what it finds at the row's path, its renamed form and its disguise, and
 * gives or withdraws access using a mode kept in an extended attribute. AnyOpenedOutside and
 * CloseOpenedOutside find locked folders opened outside the tool and close them, two builders turn
 * rows into message text, and ListFileLock holds other processes off the list file and clears
 * stale temporary saves.
 */
#include "store/Reconcile.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/DirListFile.h"
#include "store/ListOwner.h"
#include "store/Locker.h"
#include "support/Poll.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

class ReconcileTest : public test::StoreFixture {};

TEST_F(ReconcileTest, RowsTakeTheStateTheDiskShowsWhenItShowsOnlyOne)
{
    // A, B and D are the three state words used here; in the tables A goes with the renamed folder
    // F.., B with a disguise folder holding its own desktop.ini, and D with F open.
    const std::string A(kStateEncrypted), B(kStateTypeB), D(kStateDecrypted);
    struct Case {
        const char* name;
        std::string disguise;
        std::string stateBefore;
        std::vector<std::string> foldersOnDisk;  // relative to the row's parent
        bool ownIniAtPath;
        bool ownIniInDisguise;
        std::string stateAfter;
    };
    // Read down the table: one telling name on disk decides the state, both names leave a known
    // word alone, nothing on disk changes nothing, and a lost or unknown word becomes A unless F
    // alone or a disguise with its own desktop.ini is found.
    const Case cases[] = {
        {"renamed, list says open", "", D, {"F.."}, false, false, A},
        {"renamed back, list says locked", "", A, {"F"}, false, false, D},
        {"both names exist", "", D, {"F", "F.."}, false, false, D},
        {"neither exists", "", A, {}, false, false, A},
        {"open as the list says", "", D, {"F"}, false, false, D},
        {"disguised in place, list says open", "Fonts", D, {"F"}, true, false, B},
        {"disguised and renamed, list says open", "Fonts", D, {"Fonts"}, false, true, B},
        {"disguise undone, list says locked", "Fonts", B, {"F"}, false, false, D},
        {"disguised as the list says", "Fonts", B, {"F"}, true, false, B},
        {"a stranger's folder of the disguise name", "Fonts", D, {"F", "Fonts"}, false, false, D},
        {"folder gone entirely", "Fonts", B, {}, false, false, B},
        // A lost or unknown state word is never taken for open unless the folder is found open.
        {"state lost, renamed", "", "", {"F.."}, false, false, A},
        {"state lost, open", "", "", {"F"}, false, false, D},
        {"state lost, both names exist", "", "", {"F", "F.."}, false, false, A},
        {"state lost, folder gone", "", "", {}, false, false, A},
        {"unknown word, disguised in place", "Fonts", "Locked", {"F"}, true, false, B},
        {"unknown word, disguised and renamed", "Fonts", "Locked", {"Fonts"}, false, true, B},
        {"unknown word, renamed though a disguise is named", "Fonts", "x", {"F.."}, false, false, A},
        {"unknown word, open", "Fonts", "x", {"F"}, false, false, D},
    };
    for (const Case& c : cases) {
        test::TempDir root;
        for (const std::string& folder : c.foldersOnDisk)
            root.makeDir(folder);
        if (c.ownIniAtPath)
            root.writeFile("F/desktop.ini", "[.ShellClassInfo]\r\nCLSID={21EC2020-3AEA-1069-A2DD-08002B30309D}\r\n");
        // A Fonts folder with no desktop.ini written there, as in the stranger's case, is not
        // taken for the disguise.
        if (c.ownIniInDisguise)
            root.writeFile("Fonts/desktop.ini", "[.ShellClassInfo]\r\nCLSID=\r\n");
        DirList list;
        // The second argument is the row's image index, picked from the starting state as 0, 1 or
        // 2; the last check expects the index that belongs to the state after.
        list.append(
            DirEntry(root / "F", c.stateBefore == D ? 0 : (c.stateBefore == A ? 1 : 2), {c.stateBefore, c.disguise}));
        const auto changed = ReconcileDirList(ctx, list);
        EXPECT_EQ(list[0].stateWord(), c.stateAfter) << c.name;
        // Only rows whose state word changed are returned, so one row gives one entry or none.
        EXPECT_EQ(changed.size(), c.stateBefore == c.stateAfter ? 0u : 1u) << c.name;
        EXPECT_EQ(list[0].imageIndex, c.stateAfter == D ? kImageOpen : (c.stateAfter == A ? kImageTypeA : kImageTypeB))
            << c.name;
    }
}

TEST_F(ReconcileTest, AccessFollowsTheRow)
{
    // A crash between a rename and the change of the access rights, either way.
    const std::string A(kStateEncrypted), B(kStateTypeB), D(kStateDecrypted);
    const std::string ownIni = "[.ShellClassInfo]\r\nCLSID={BD84B380-8CA2-1069-AB1D-08000948F534}\r\n";
    struct Case {
        const char* name;
        std::string state;
        std::string disguise;
        const char* folder;  // where the folder is on disk
        mode_t modeBefore;
        const char* mark;  // kept mode, or nullptr
        mode_t modeAfter;
    };
    // Rows that stay locked lose every permission bit; an open row with a kept mode gets that mode
    // back whatever its bits were; an open row with no kept mode keeps its bits, even 0.
    const Case cases[] = {
        {"renamed, access not yet withdrawn", A, "", "F..", 0755, nullptr, 0},
        {"disguised in place, access not yet withdrawn", B, "Fonts", "F", 0755, nullptr, 0},
        {"disguised and renamed, access not yet withdrawn", B, "Fonts", "Fonts", 0755, nullptr, 0},
        {"unlock stopped after giving the owner access", D, "", "F", 0700, "751", 0751},
        {"unlock stopped before removing the mark", D, "", "F", 0751, "751", 0751},
        {"an open folder its owner closed", D, "", "F", 0, nullptr, 0},
        {"an open folder of the user's own mode", D, "", "F", 0750, nullptr, 0750},
    };
    for (const Case& c : cases) {
        test::TempDir root;
        const std::string folder = root.makeDir(c.folder);
        if (c.state == B)
            root.writeFile(std::string(c.folder) + "/desktop.ini", ownIni);
        if (c.mark) {
            // The kept mode is written as octal text; it is set before chmod, because mode 0 would
            // deny the owner the write access that setting a user attribute needs.
            ASSERT_EQ(setxattr(folder.c_str(), "user.cindermoor.mode", c.mark, std::strlen(c.mark), 0), 0);
        }
        ASSERT_EQ(chmod(folder.c_str(), c.modeBefore), 0);
        DirList list;
        list.append(DirEntry(root / "F", c.state == D ? 0 : (c.state == A ? 1 : 2), {c.state, c.disguise}));

        // No case here changes a state word, so nothing is reported even where access changes.
        EXPECT_TRUE(ReconcileDirList(ctx, list).empty()) << c.name;
        EXPECT_EQ(list[0].stateWord(), c.state) << c.name;
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << c.name;
        EXPECT_EQ(info.st_mode & 07777, c.modeAfter) << c.name;
        // Once access is given back the kept mode is gone; where reconciliation took access away
        // the old mode stays so it can be given back. An owner's own mode 0 is checked for
        // neither.
        if (c.modeAfter != 0) {
            EXPECT_FALSE(fs.folderAccess(folder).marked) << c.name;
        } else if (c.modeBefore != 0) {
            EXPECT_TRUE(fs.folderAccess(folder).marked) << c.name << ": the mode to give back is kept";
        }
    }
}

TEST_F(ReconcileTest, MessageNamesTheChangedFoldersOnce)
{
    // Every row has the open word yet odd rows get image index 1 and are labelled locked, so the
    // label follows the index.
    DirList list;
    for (int i = 0; i < 25; ++i)
        list.append(DirEntry("/srv/f" + std::to_string(i), i % 2, {"Decrypted", ""}));
    std::vector<std::size_t> rows(25);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    const std::string text = ReconcileMessage(list, rows);
    EXPECT_NE(text.find("/srv/f0  (open)"), std::string::npos);
    EXPECT_NE(text.find("/srv/f1  (locked)"), std::string::npos);
    // f20 onward is left out: 25 rows less the 20 named gives the 5 counted in the closing line.
    EXPECT_EQ(text.find("/srv/f20"), std::string::npos);
    EXPECT_NE(text.find("and 5 more."), std::string::npos);
}

TEST_F(ReconcileTest, AFolderOpenedOutsideTheToolIsClosedAgainAndNamed)
{
    const std::string A(kStateEncrypted), B(kStateTypeB), D(kStateDecrypted);
    const std::string ownIni = "[.ShellClassInfo]\r\nCLSID={BD84B380-8CA2-1069-AB1D-08000948F534}\r\n";
    struct Case {
        const char* name;
        std::string state;
        std::string disguise;
        const char* folder;  // where the folder is on disk
        mode_t mode;
        const char* mark;  // kept mode, or nullptr
        bool found;
        const char* closedAt;  // where it is afterwards
    };
    // For a locked row, a folder counts as opened outside only when it has a kept mode and either
    // has rights again or sits at its open name; otherwise the disk shows what the tool's own lock
    // or unlock leaves, whole or stopped.
    const Case cases[] = {
        {"rights given back", A, "", "F..", 0755, "755", true, "F.."},
        {"locked name changed back", A, "", "F", 0, "755", true, "F.."},
        {"renamed back and rights given back", A, "", "F", 0700, "755", true, "F.."},
        {"disguised in place, rights given back", B, "Fonts", "F", 0755, "755", true, "F"},
        {"disguised and renamed, rights given back", B, "Fonts", "Fonts", 0750, "750", true, "Fonts"},
        // What our own lock and unlock leave, whole or stopped half-way, is not someone else's.
        {"locked as the list says", A, "", "F..", 0, "755", false, "F.."},
        {"lock stopped before the access was taken", A, "", "F..", 0755, nullptr, false, "F.."},
        {"unlock stopped after the rename", A, "", "F", 0755, nullptr, false, "F"},
        {"open, unlock stopped before removing the mark", D, "", "F", 0751, "751", false, "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        const std::string folder = root.makeDir(c.folder);
        if (c.state == B)
            root.writeFile(std::string(c.folder) + "/desktop.ini", ownIni);
        if (c.mark) {
            ASSERT_EQ(setxattr(folder.c_str(), "user.cindermoor.mode", c.mark, std::strlen(c.mark), 0), 0);
        }
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        DirList list;
        list.append(DirEntry(root / "F", c.state == D ? 0 : (c.state == A ? 1 : 2), {c.state, c.disguise}));

        EXPECT_EQ(AnyOpenedOutside(fs, list), c.found);
        const std::vector<OpenedOutside> found = CloseOpenedOutside(ctx, list);
        ASSERT_EQ(found.size(), c.found ? 1u : 0u);
        // CloseOpenedOutside changes the disk so that an immediate second look finds nothing.
        EXPECT_FALSE(AnyOpenedOutside(fs, list)) << "closed at the first look";
        struct stat info {};
        // closedAt differs from folder only where closing moved the folder back to its renamed
        // form F..
        ASSERT_EQ(stat((root / c.closedAt).c_str(), &info), 0);
        if (c.found) {
            EXPECT_EQ(info.st_mode & 07777, 0u);
            EXPECT_TRUE(fs.folderAccess(root / c.closedAt).marked) << "the mode to give back is kept";
            EXPECT_GT(found[0].changed, 0);
        } else {
            EXPECT_EQ(info.st_mode & 07777, c.mode) << "left for the reconciliation";
        }
        EXPECT_EQ(list[0].stateWord(), c.state);
    }
}

TEST_F(ReconcileTest, ARenamedBackFolderInUseStaysClosedAndLockedAtLogIn)
{
    // The move back is refused while a program works inside: the folder is closed where it is,
    // and the crash repair must not take it for open (nor give its rights back).
    const std::string folder = dir.makeDir("F");
    ASSERT_EQ(setxattr(folder.c_str(), "user.cindermoor.mode", "755", 3, 0), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    DirList rows;
    rows.append(DirEntry(folder, kImageTypeA, {std::string(kStateEncrypted), ""}));
    SaveDirList(ctx, rows, itemFile());
    // The child makes the folder its working directory and sleeps there, keeping it in use; exit
    // code 127 reports a failed chdir or exec.
    const pid_t holder = fork();
    if (holder == 0) {
        if (chdir(folder.c_str()) == 0)
            execlp("sleep", "sleep", "30", nullptr);
        _exit(127);
    }
    // Waiting for the child to show among the folder's users keeps logIn from running before it is
    // inside.
    ASSERT_TRUE(test::PollUntil([&] { return !fs.folderUsers(folder).empty(); })) << "the holder works inside";

    ListOwner owner(fs, notifier, kDefaultLineKey, itemFile());
    owner.logIn();
    kill(holder, SIGTERM);
    waitpid(holder, nullptr, 0);

    EXPECT_EQ(owner.list()[0].stateWord(), kStateEncrypted);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The move back was refused, yet the folder lost all rights where it stands and the row stays
    // locked.
    EXPECT_EQ(info.st_mode & 07777, 0u);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_NE(notifier.messages[0].find("opened outside Cindermoor"), std::string::npos);
    EXPECT_NE(notifier.messages[0].find("\r" + folder + "  (changed "), std::string::npos) << notifier.messages[0];
}

TEST_F(ReconcileTest, TheOpenedOutsideMessageGivesTheLocalChangeTime)
{
    DirList list;
    list.append(DirEntry("/srv/Photos", kImageTypeA, {"Encrypted", ""}));
    list.append(DirEntry("/srv/Notes", kImageTypeA, {"Encrypted", ""}));
    // UTC makes the printed local time the same on every machine; TZ is then restored or unset,
    // and tzset applies each change.
    const char* zone = std::getenv("TZ");
    const std::string saved = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // Each pair is a row index and a change time; a time of 0 leaves that row's path printed
    // without a time.
    const std::string text = OpenedOutsideMessage(list, {{0, 1700000000}, {1, 0}});
    zone ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
    EXPECT_EQ(text,
              "   These locked folders were opened outside Cindermoor, and are locked again:"
              "\r/srv/Photos  (changed 2023-11-14 22:13:20)\r/srv/Notes");
}

TEST_F(ReconcileTest, ListLockClearsTemporaryFilesOfKilledSaves)
{
    dir.makeDir("Image/Sub..");
    // Only this hidden name, the list file's name plus a six-character suffix, is expected to go;
    // a longer suffix, another file's temporary name and a visible copy all survive.
    const std::string stale = dir.writeFile("Image/Sub../.Item.fli.Ab3xZ9", "half a list");
    const std::string others[] = {dir.writeFile("Image/Sub../.Item.fli.backup1", "mine"),
                                  dir.writeFile("Image/Sub../.Options.cfg.Ab3xZ9", "another file's save"),
                                  dir.writeFile("Image/Sub../Item.fli.old", "mine")};
    {
        // The lock is taken and dropped at once; taking it alone clears the stale save.
        const ListFileLock lock(ctx, itemFile());
    }
    EXPECT_FALSE(fs.fileExists(stale));
    for (const std::string& other : others)
        EXPECT_TRUE(fs.fileExists(other)) << other;
}

TEST_F(ReconcileTest, ListLockKeepsASecondProcessWaitingUntilTheFirstHasSaved)
{
    // The child writes one byte here once it holds the lock, so the parent asks for the lock only
    // while the child has it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Taken before fork, this is the parent's id, which the child looks for among blocked lock
    // requests.
    const pid_t second = getpid();
    const pid_t child = fork();
    if (child == 0) {
        test::RecordingNotifier quiet;
        const StoreContext childCtx{fs, quiet};
        bool sawItWait = false;
        {
            const ListFileLock lock(childCtx, itemFile());
            (void)!write(ready[1], "x", 1);
            // Saves only once the second process is seen waiting for the lock: /proc/locks lists
            // a blocked request as "->" with the waiting process's id.
            sawItWait = test::PollUntil([&] {
                std::istringstream locks(test::TempDir::readFile("/proc/locks"));
                for (std::string line; std::getline(locks, line);) {
                    std::istringstream words(line);
                    std::vector<std::string> word{std::istream_iterator<std::string>(words), {}};
                    // A blocked request reads like "1: -> FLOCK ADVISORY WRITE <pid> ...", so word
                    // 5 is the waiting process's id.
                    if (word.size() > 5 && word[1] == "->" && word[2] == "FLOCK" && word[5] == std::to_string(second))
                        return true;
                }
                return false;
            });
            DirList list;
            list.append(DirEntry("/srv/child", 0, {"Decrypted", ""}));
            // The save comes only after the parent is seen waiting, so the parent can find this
            // row only if its lock waited for the save.
            SaveDirList(childCtx, list, itemFile());
        }
        // Exit code 3 marks a poll that timed out.
        _exit(sawItWait ? 0 : 3);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    {
        const ListFileLock lock(ctx, itemFile());
        DirList list;
        LoadDirList(ctx, list, itemFile(), kSubItemCount);
        ASSERT_EQ(list.size(), 1u) << "the first process's save is there before the second reads";
        EXPECT_EQ(list[0].path(), "/srv/child");
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first process saw the second wait";
}

}  // namespace
}  // namespace cm::store
