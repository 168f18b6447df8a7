#include "store/Reconcile.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "store/DirListFile.h"
#include "store/Locker.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

class ReconcileTest : public test::StoreFixture {};

TEST_F(ReconcileTest, RowsTakeTheStateTheDiskShowsWhenItShowsOnlyOne)
{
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
    };
    for (const Case& c : cases) {
        test::TempDir root;
        for (const std::string& folder : c.foldersOnDisk)
            root.makeDir(folder);
        if (c.ownIniAtPath)
            root.writeFile("F/desktop.ini", "[.ShellClassInfo]\r\nCLSID={21EC2020-3AEA-1069-A2DD-08002B30309D}\r\n");
        if (c.ownIniInDisguise)
            root.writeFile("Fonts/desktop.ini", "[.ShellClassInfo]\r\nCLSID=\r\n");
        DirList list;
        list.append(DirEntry(root / "F", c.stateBefore == D ? 0 : (c.stateBefore == A ? 1 : 2), {c.stateBefore, c.disguise}));
        const auto changed = ReconcileDirList(ctx, list);
        EXPECT_EQ(list[0].stateWord(), c.stateAfter) << c.name;
        EXPECT_EQ(changed.size(), c.stateBefore == c.stateAfter ? 0u : 1u) << c.name;
        EXPECT_EQ(list[0].imageIndex, c.stateAfter == D ? kImageOpen : (c.stateAfter == A ? kImageTypeA : kImageTypeB))
            << c.name;
    }
}

TEST_F(ReconcileTest, MessageNamesTheChangedFoldersOnce)
{
    DirList list;
    for (int i = 0; i < 25; ++i)
        list.append(DirEntry("/srv/f" + std::to_string(i), i % 2, {"Decrypted", ""}));
    std::vector<std::size_t> rows(25);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    const std::string text = ReconcileMessage(list, rows);
    EXPECT_NE(text.find("/srv/f0  (open)"), std::string::npos);
    EXPECT_NE(text.find("/srv/f1  (locked)"), std::string::npos);
    EXPECT_EQ(text.find("/srv/f20"), std::string::npos);
    EXPECT_NE(text.find("and 5 more."), std::string::npos);
}

TEST_F(ReconcileTest, ListLockClearsTemporaryFilesOfKilledSaves)
{
    dir.makeDir("Image/Sub..");
    const std::string stale = dir.writeFile("Image/Sub../.Item.fli.Ab3xZ9", "half a list");
    const std::string others[] = {dir.writeFile("Image/Sub../.Item.fli.backup1", "mine"),
                                  dir.writeFile("Image/Sub../.Options.cfg.Ab3xZ9", "another file's save"),
                                  dir.writeFile("Image/Sub../Item.fli.old", "mine")};
    { const ListFileLock lock(ctx, itemFile()); }
    EXPECT_FALSE(fs.fileExists(stale));
    for (const std::string& other : others)
        EXPECT_TRUE(fs.fileExists(other)) << other;
}

TEST_F(ReconcileTest, ListLockKeepsASecondProcessWaitingUntilTheFirstHasSaved)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        test::RecordingNotifier quiet;
        const StoreContext childCtx{fs, quiet};
        {
            const ListFileLock lock(childCtx, itemFile());
            (void)!write(ready[1], "x", 1);
            usleep(300'000);
            DirList list;
            list.append(DirEntry("/srv/child", 0, {"Decrypted", ""}));
            SaveDirList(childCtx, list, itemFile());
        }
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    {
        const ListFileLock lock(ctx, itemFile());
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
        DirList list;
        LoadDirList(ctx, list, itemFile(), kSubItemCount);
        ASSERT_EQ(list.size(), 1u) << "the first process's save is there before the second reads";
        EXPECT_EQ(list[0].path(), "/srv/child");
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace cm::store
