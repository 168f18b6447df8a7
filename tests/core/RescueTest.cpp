// The search for folders this tool locked and no list names any more. Folders are locked by the
// real locking code through the list's owner; then the list file is deleted, as when the data
// folder was lost. Run as root and (core_tests_as_user) as an ordinary user: only the latter is
// kept out of a locked folder, as every real user is.

#include "app/Rescue.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/HandOff.h"
#include "app/Prompts.h"
#include "platform/FolderWalker.h"
#include "store/DirListFile.h"
#include "store/ListOwner.h"
#include "store/PasswordFile.h"
#include "store/DataPaths.h"
#include "store/Locker.h"
#include "support/Fakes.h"
#include "support/StoreFixture.h"

namespace cm::app {
namespace {

using store::DirList;

constexpr const char* kChineseDisguise = "\xB9\xAB\xCE\xC4\xB0\xFC";  // 公文包, in GBK
constexpr const char* kChineseOnDisk = "\xE5\x85\xAC\xE6\x96\x87\xE5\x8C\x85";  // the same in UTF-8

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

class RescueTest : public test::StoreFixture {
protected:
    // Locks a folder as the main window does: listed, then locked by the list's owner.
    void lock(const std::string& path, const std::string& disguise, bool rename)
    {
        store::ListOwner owner(fs, notifier, ctx.lineKey, itemFile());
        ASSERT_TRUE(owner.add({path}, {}, {true, rename, disguise}).allDone()) << path;
    }

    void loseTheList() { ASSERT_TRUE(fs.deleteFile(itemFile())); }

    /// Adds through the process's one owner of the list, as the search window does.
    RescueAdded add(const std::vector<LockedFolder>& chosen) { return AddLockedFolders(listOwner, exeDir(), chosen); }

    RescueScan search(const std::string& root, const std::atomic<bool>& cancel = false,
                      const std::function<void(std::uint64_t)>& progress = {})
    {
        return FindLockedFolders(*walker, fs, root, cancel, progress);
    }

    std::unique_ptr<platform::FolderWalker> walker = platform::createFolderWalker();
    std::string tree = dir.makeDir("tree");
    store::ListOwner listOwner{fs, notifier, ctx.lineKey, itemFile()};
};

// Ours, locked every way the tool locks, beside look-alikes that the user made.
class RescueTreeTest : public RescueTest {
protected:
    RescueTreeTest()
    {
        photos = dir.makeDir("tree/a/Photos");
        dir.writeFile("tree/a/Photos/keep.txt", "kept");
        notes = dir.makeDir("tree/b/Notes");
        diary = dir.makeDir("tree/c/Diary");
        ::chmod(diary.c_str(), 0750);
        work = dir.makeDir("tree/d/Work");
        inner = dir.makeDir("tree/e/Outer/Inner");
        outer = tree + "/e/Outer";
        notesMode = modeOf(notes);
        outerMode = modeOf(outer);
        lock(photos, "", false);
        lock(notes, "Fonts", true);
        lock(diary, "recy bin", false);
        lock(work, kChineseDisguise, true);
        lock(inner, "", false);
        lock(outer, "", false);
        loseTheList();

        dir.makeDir("tree/own/Foo..");
        dir.writeFile("tree/own/Foo../note.txt", "mine");
        dir.makeDir("tree/own/Fonts");  // a disguise name, open
        dir.makeDir("tree/own/Mine");
        dir.makeDir("tree/own/Copied");
        dir.writeFile("tree/own/Mine/desktop.ini", "[.ShellClassInfo]\r\nIconResource=icon.ico,0\r\n");
        dir.writeFile("tree/own/Copied/desktop.ini", "[.ShellClassInfo]\r\nCLSID={not-in-the-table}\r\n");
        std::filesystem::create_directory_symlink(photos + "..", tree + "/own/LinkToPhotos..");
        std::filesystem::create_directory_symlink(tree + "/b", tree + "/own/LinkToB");
    }

    std::vector<LockedFolder> ours() const
    {
        // Root can read inside a locked folder, so it still learns how one locked in place poses.
        const std::string inPlace = runsAsRoot() ? "recy bin" : "";
        std::vector<LockedFolder> expected{
            {photos + "..", photos, false, ""},
            {tree + "/b/Fonts", tree + "/b/Fonts", true, "Fonts"},
            {diary, diary, true, inPlace},
            {tree + "/d/" + kChineseOnDisk, tree + "/d/" + kChineseOnDisk, true, kChineseDisguise},
            {outer + "..", outer, false, ""},
        };
        std::sort(expected.begin(), expected.end(),
                  [](const LockedFolder& a, const LockedFolder& b) { return a.onDisk < b.onDisk; });
        return expected;
    }

    std::string photos, notes, diary, work, inner, outer;
    mode_t notesMode = 0;
    mode_t outerMode = 0;
};

TEST_F(RescueTreeTest, FindsExactlyTheFoldersThisToolLockedAndNothingInsideThem)
{
    const RescueScan scan = search(tree);
    EXPECT_EQ(scan.end, platform::WalkEnd::Done);
    EXPECT_FALSE(scan.cancelled);
    EXPECT_EQ(scan.found, ours());
    // tree, a, b, c, d, e, own and its four folders, and the five found; nothing inside those.
    EXPECT_EQ(scan.foldersSeen, 16u);
    EXPECT_EQ(scan.foldersUnreadable, 0u) << "what is found is not entered, so it is never unreadable";
}

TEST_F(RescueTreeTest, ALockedFolderGivenItselfIsFound)
{
    const RescueScan scan = search(photos + "..");
    ASSERT_EQ(scan.found.size(), 1u);
    EXPECT_EQ(scan.found[0], (LockedFolder{photos + "..", photos, false, ""}));
}

TEST_F(RescueTreeTest, TheSearchChangesNothingOnDisk)
{
    std::map<std::string, std::pair<mode_t, std::int64_t>> before;
    const auto snapshot = [&] {
        std::map<std::string, std::pair<mode_t, std::int64_t>> seen;
        for (const LockedFolder& folder : ours()) {
            struct stat info {};
            ::lstat(folder.onDisk.c_str(), &info);
            seen[folder.onDisk] = {info.st_mode, info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec};
        }
        return seen;
    };
    before = snapshot();
    search(tree);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs.fileExists(itemFile())) << "nothing is listed until the user says so";
}

TEST_F(RescueTreeTest, FoundFoldersAddedToTheListUnlockAsAnyOtherRow)
{
    notifier.messages.clear();
    const RescueScan scan = search(tree);
    const RescueAdded added = add(scan.found);
    EXPECT_EQ(added.added, 5u);
    EXPECT_EQ(added.alreadyListed, 0u);
    EXPECT_TRUE(fs.fileExists(ReLoadPath(exeDir()))) << "a running instance is told to read the list again";

    const RescueAdded again = add(scan.found);
    EXPECT_EQ(again.added, 0u);
    EXPECT_EQ(again.alreadyListed, 5u);

    store::ListOwner owner(fs, notifier, ctx.lineKey, itemFile());
    owner.logIn();
    ASSERT_EQ(owner.list().size(), 5u);
    for (const store::DirEntry& row : owner.list())
        EXPECT_NE(row.stateWord(), store::kStateDecrypted) << row.path();
    EXPECT_TRUE(owner.unlockAll(false).allDone());
    for (const store::DirEntry& row : owner.list())
        EXPECT_EQ(row.stateWord(), store::kStateDecrypted) << row.path();
    EXPECT_EQ(notifier.messages, std::vector<std::string>{});

    // Open again where they belong, with the access they had and without our desktop.ini.
    EXPECT_EQ(test::TempDir::readFile(photos + "/keep.txt"), "kept");
    EXPECT_EQ(modeOf(diary), 0750u);
    EXPECT_FALSE(fs.fileExists(diary + "/desktop.ini"));
    // A disguise that renamed the folder took its old name with it: it opens under the disguise.
    EXPECT_EQ(modeOf(tree + "/b/Fonts"), notesMode);
    EXPECT_FALSE(fs.fileExists(tree + "/b/Fonts/desktop.ini"));
    EXPECT_EQ(modeOf(outer), outerMode);
    EXPECT_TRUE(fs.directoryExists(outer + "/Inner..")) << "the inner lock is another row's business";
    EXPECT_EQ(search(tree).found, (std::vector<LockedFolder>{{outer + "/Inner..", inner, false, ""}}));
}

TEST_F(RescueTest, AFolderWithItsAccessWithdrawnIsFoundOnlyWhereTheNameOrTheMarkSaysItIsOurs)
{
    // Closed by the user with chmod, never by this tool.
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"Closed..", true},  // a locked name at mode 000 of this user: nothing tells it apart
        {"My Computer", true},  // likewise a disguise name
        {"Closed", false},  // an ordinary name needs our mark
    };
    for (const Case& c : cases) {
        const std::string path = dir.makeDir("tree/" + std::string(c.name));
        ::chmod(path.c_str(), 0);
    }
    const RescueScan scan = search(tree);
    // Root reads inside the one that is not found; anybody else is kept out, and is told so.
    EXPECT_EQ(scan.foldersUnreadable, runsAsRoot() ? 0u : 1u);
    EXPECT_EQ(DescribeSearch(scan).find("1 folders could not be opened") != std::string::npos, !runsAsRoot())
        << DescribeSearch(scan);
    for (const Case& c : cases) {
        const std::string path = tree + "/" + c.name;
        const bool found = std::any_of(scan.found.begin(), scan.found.end(),
                                       [&](const LockedFolder& folder) { return folder.onDisk == path; });
        EXPECT_EQ(found, c.found) << c.name;
        ::chmod(path.c_str(), 0700);
    }
}

TEST_F(RescueTest, ASearchStopsSoonAfterItIsCancelledAndReportsItsProgress)
{
    for (int i = 0; i < 3 * static_cast<int>(kRescueProgressStep); ++i)
        dir.makeDir("tree/" + std::to_string(i % 50) + "/" + std::to_string(i));
    std::atomic<bool> cancel = false;
    std::vector<std::uint64_t> reports;
    const RescueScan stopped = search(tree, cancel, [&](std::uint64_t seen) {
        reports.push_back(seen);
        cancel = true;
    });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.end, platform::WalkEnd::Stopped);
    EXPECT_EQ(stopped.foldersSeen, kRescueProgressStep);
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{kRescueProgressStep, kRescueProgressStep}));
    EXPECT_TRUE(DescribeSearch(stopped).starts_with("Stopped after 1,024 folders in ")) << DescribeSearch(stopped);

    reports.clear();
    const RescueScan whole = search(tree, false, [&](std::uint64_t seen) { reports.push_back(seen); });
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.foldersSeen, 1u + 50u + 3 * kRescueProgressStep);
    EXPECT_EQ(reports.back(), whole.foldersSeen);
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_TRUE(DescribeSearch(whole).starts_with("Looked at 3,123 folders in ")) << DescribeSearch(whole);
}

TEST_F(RescueTest, ARootThatIsNoFolderIsRefusedWithAClearMessage)
{
    const std::string file = dir.writeFile("file.txt", "x");
    const std::string link = dir.path() + "link";
    std::filesystem::create_directory_symlink(tree, link);
    struct Case {
        std::string root;
        platform::WalkEnd end;
        const char* says;
    };
    const Case cases[] = {
        {dir.path() + "missing", platform::WalkEnd::RootMissing, "does not exist"},
        {file, platform::WalkEnd::RootNotFolder, "Only a folder"},
        {link, platform::WalkEnd::RootNotFolder, "link is not followed"},
    };
    for (const Case& c : cases) {
        const RescueScan scan = search(c.root);
        EXPECT_EQ(scan.end, c.end) << c.root;
        const std::string problem = RescueRootProblem(scan, c.root);
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.root), std::string::npos) << problem;
    }
    EXPECT_EQ(RescueRootProblem(search(tree), tree), "");
}

TEST_F(RescueTest, PathsTheListCannotHoldAreToldAndTheOthersAdded)
{
    const std::string open = dir.makeDir("tree/Open");
    std::string longName(std::max<std::size_t>(1, 250 - tree.size()), 'x');
    const std::vector<LockedFolder> chosen{
        {tree + "/" + longName + "..", tree + "/" + longName + "/more", false, ""},
        {open + "..", open, false, ""},
    };
    const RescueAdded added = add(chosen);
    EXPECT_EQ(added.added, 1u);
    EXPECT_EQ(added.refused, 1u);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_NE(notifier.messages[0].find(chosen[0].onDisk), std::string::npos);
}

// Gives this process (a child of the test) a mount namespace of its own, so that what it mounts
// is seen by nobody else and goes with it; as an ordinary user inside a user namespace.
bool ownMountNamespace()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // Without a mapping nothing could be made on a new file system.
        const auto write = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY);
            const bool done = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0)
                ::close(fd);
            return done;
        };
        if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
            || !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs body in a child of its own mount namespace; its return value is the exit status, 77 when
// no namespace can be had here.
int inOwnMountNamespace(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(ownMountNamespace() ? body() : 77);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Exit status: 0 as expected, 1 a folder of the other file system was found, 2 the control was
// missed, 77 no mount here.
int searchBesideAnotherFileSystem(platform::FolderWalker& walker, const platform::FileSystem& fs,
                                  const std::string& tree)
{
    const std::string other = tree + "/other";
    if (::mount("none", other.c_str(), "tmpfs", 0, nullptr) != 0)
        return 77;
    const std::string gone = other + "/Gone..";
    if (::mkdir(gone.c_str(), 0755) != 0 || ::chmod(gone.c_str(), 0) != 0)
        return 77;
    const std::atomic<bool> never = false;
    const RescueScan scan = FindLockedFolders(walker, fs, tree, never);
    for (const LockedFolder& folder : scan.found)
        if (folder.onDisk.starts_with(other))
            return 1;
    return scan.found.size() == 1 && scan.found[0].onDisk == tree + "/Here.." ? 0 : 2;
}

TEST_F(RescueTest, AFolderOnAnotherFileSystemIsNotLookedAt)
{
    const std::string here = dir.makeDir("tree/Here..");
    ::chmod(here.c_str(), 0);
    dir.makeDir("tree/other");
    const int status = inOwnMountNamespace([&] { return searchBesideAnotherFileSystem(*walker, fs, tree); });
    ::chmod(here.c_str(), 0700);
    if (status == 77)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0) << "1: the other file system was searched; 2: the control was missed";
}

// A bind mount shows a locked folder a second time, on the same device: it is another mount and
// not searched, so the folder is found once, where it lies.
TEST_F(RescueTest, ABindMountOfALockedFolderIsNotASecondOne)
{
    const std::string photos = dir.makeDir("tree/a/Photos");
    lock(photos, "", false);
    loseTheList();
    struct Case {
        const char* name;
        const char* source;  // below the tree, bound onto tree/view
    };
    const Case cases[] = {
        {"the locked folder itself", "a/Photos.."},
        {"the folder that holds it", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.makeDir("tree/view");
        // 0 found once where it lies, 1 found through the mount, 2 missed, 77 no mount here.
        const int status = inOwnMountNamespace([&] {
            const std::string source = tree + "/" + c.source;
            if (::mount(source.c_str(), (tree + "/view").c_str(), nullptr, MS_BIND, nullptr) != 0)
                return 77;
            const RescueScan scan = search(tree);
            for (const LockedFolder& folder : scan.found)
                if (folder.onDisk.starts_with(tree + "/view"))
                    return 1;
            return scan.found == std::vector<LockedFolder>{{photos + "..", photos, false, ""}} ? 0 : 2;
        });
        if (status == 77)
            GTEST_SKIP() << "no bind mount here";
        EXPECT_EQ(status, 0) << "1: the bind mount was searched; 2: the folder itself was missed";
        std::filesystem::remove(tree + "/view");
    }
}

// Met twice under two paths (a walk that cannot tell mounts apart): one folder, found once,
// also where the second path gives it another name (it would pose as a disguise there).
TEST_F(RescueTest, AFolderMetAgainUnderAnotherPathIsFoundOnce)
{
    struct Met final : platform::WalkedFolder {
        Met(std::string path, std::uint64_t inode, bool closed = true)
            : m_path(std::move(path))
            , m_inode(inode)
            , m_closed(closed)
        {
        }
        const std::string& path() const override { return m_path; }
        std::string_view name() const override { return std::string_view(m_path).substr(m_path.rfind('/') + 1); }
        bool ownedByUser() const override { return true; }
        bool withdrawn() const override { return m_closed; }
        bool marked() const override { return m_closed; }
        std::optional<std::string> readFile(std::string_view, std::uint64_t) const override { return {}; }
        std::optional<platform::FolderIdentity> identity() const override
        {
            return platform::FolderIdentity{7, m_inode};
        }

    private:
        std::string m_path;
        std::uint64_t m_inode;
        bool m_closed;
    };
    struct Walker final : platform::FolderWalker {
        platform::WalkEnd walk(const std::string&, std::string_view, platform::FolderVisitor& visitor) override
        {
            for (const Met& folder : {Met("/t", 1, false), Met("/t/a/Photos..", 2), Met("/t/view/Photos..", 2),
                                      Met("/t/b/Notes..", 3), Met("/t/view2", 2)})
                visitor.meet(folder);
            return platform::WalkEnd::Done;
        }
    } scripted;
    const std::atomic<bool> never = false;
    const RescueScan scan = FindLockedFolders(scripted, fs, "/t", never);
    EXPECT_EQ(scan.found,
              (std::vector<LockedFolder>{{"/t/a/Photos..", "/t/a/Photos", false, ""},
                                         {"/t/b/Notes..", "/t/b/Notes", false, ""}}));
    EXPECT_EQ(scan.foldersSeen, 5u);
}

// The command line a file manager's entry starts, as a shell would pass it.
TEST(RescueCommandLine, ARescueIsAFolderThenTheExactWord)
{
    struct Case {
        std::vector<std::string> argv;
        bool rescue;
    };
    const Case cases[] = {
        {{"/home/u/Documents", "Rescue"}, true},
        {{"-nosplash", "Documents", "Rescue"}, true},
        {{"Documents", "Rescue", "-nosplash"}, true},
        {{"Documents", "rescue"}, false},
        {{"Rescue"}, false},
        {{"Documents", "JiaMi"}, false},
    };
    for (const Case& c : cases) {
        const CommandLine line = CommandLine::parse(c.argv);
        EXPECT_EQ(line.isRescue(), c.rescue) << ::testing::PrintToString(c.argv);
        EXPECT_EQ(line.actsOnFolder(), c.rescue || line.isLockOrUnlock()) << ::testing::PrintToString(c.argv);
        if (c.rescue) {
            EXPECT_TRUE(line.isCommandLineMode());
            EXPECT_FALSE(line.isLockOrUnlock());
        }
    }
}

class RescueTerminalTest : public RescueTreeTest {
protected:
    int run() { return RunRescueOnTerminal({terminalOwner, *walker, prompts, exeDir(), tree}); }

    test::ScriptedPrompts prompts;
    PromptsNotifier told{prompts};
    store::ListOwner terminalOwner{fs, told, ctx.lineKey, itemFile()};
};

TEST_F(RescueTerminalTest, AsksThePasswordFirstThenListsWhatItFoundAndAddsItWhenTold)
{
    // The password file of a fresh installation: the default password.
    struct Case {
        std::vector<std::string> answers;
        int status;
        std::size_t rows;
    };
    const Case cases[] = {
        {{"wrong"}, 1, 0},
        {{"tavrin", "n"}, 0, 0},
        {{"tavrin"}, 0, 0},  // the question cancelled (end of input)
        {{"tavrin", "y"}, 0, 5},
    };
    store::WritePasswordFile(ctx, userFile(), "tavrin", "");
    for (const Case& c : cases) {
        prompts = {};
        prompts.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(run(), c.status) << c.answers.back();
        EXPECT_EQ(prompts.askedPasswords.size(), 1u);
        store::ListOwner owner(fs, notifier, ctx.lineKey, itemFile());
        owner.logIn();
        EXPECT_EQ(owner.list().size(), c.rows) << c.answers.back();
        if (c.status == 1) {
            ASSERT_EQ(prompts.messages.size(), 1u);
            EXPECT_EQ(prompts.asked.size(), 0u) << "no search and no question without the password";
            continue;
        }
        ASSERT_GE(prompts.messages.size(), 1u);
        for (const LockedFolder& folder : ours())
            EXPECT_NE(prompts.messages[0].find(folder.onDisk), std::string::npos) << prompts.messages[0];
        EXPECT_NE(prompts.messages[0].find("Looked at 16 folders"), std::string::npos) << prompts.messages[0];
    }
}

// What the list names already is marked and not offered; with nothing left to add no question
// comes.
TEST_F(RescueTerminalTest, FoldersListedAlreadyAreMarkedAndOnlyTheOthersOffered)
{
    store::WritePasswordFile(ctx, userFile(), "tavrin", "");
    const std::vector<LockedFolder> found = ours();
    ASSERT_EQ(add({found[0]}).added, 1u);
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        std::size_t listedBefore;
        std::vector<std::string> questions;
        std::string last;  // the last message
    };
    const Case cases[] = {
        {"one listed",
         {"tavrin", "y"},
         1,
         {"Cindermoor|Add the others to the list as locked folders? (y/n)"},
         "Added 4 to the list; 1 were listed already."},
        {"all listed", {"tavrin"}, 5, {}, "Nothing to add: the list names every folder found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts = {};
        prompts.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(prompts.asked, c.questions);
        ASSERT_GE(prompts.messages.size(), 2u);
        const std::string& shown = prompts.messages[0];
        EXPECT_NE(shown.find("found 5 locked folders, " + std::to_string(c.listedBefore) + " of them listed already."),
                  std::string::npos)
            << shown;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const std::string line = "\r  " + DescribeLockedFolder(fs, found[i]);
            const bool listed = i < c.listedBefore;
            EXPECT_NE(shown.find(line + (listed ? "  (already listed)" : "")), std::string::npos) << shown;
            EXPECT_EQ(shown.find(line + "  (already listed)") != std::string::npos, listed) << found[i].onDisk;
        }
        EXPECT_EQ(prompts.messages.back(), c.last);
    }
}

}  // namespace
}  // namespace cm::app
