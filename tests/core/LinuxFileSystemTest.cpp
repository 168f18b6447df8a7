/*
 * Exercises LinuxFileSystem against real temporary folders: existence checks, private directory
 * creation, folder moves that refuse while any process holds something inside, move batches that
 * reuse one reading of the process table, access withdrawal and restoration, entry kinds, file
 * moves and deletes, bounded reads, atomic writes and GBK to UTF-8 name conversion. Hold objects
 * keep a path busy through an open descriptor, a mapping or a child's working folder until
 * destroyed, and makeHold picks one per case. InUseScanner is also tested directly over a
 * fabricated proc tree, the real one and explicit path lists. Parameterised suites use PrintTo and
 * name generators so failures name their case.
 */
#include "platform/FileError.h"
#include "platform/linux/InUseScanner.h"
#include "platform/linux/LinuxFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace cm::platform {
namespace {

using linux_fs::InUseScanner;
using test::TempDir;

// Sorted, so comparisons do not depend on directory order.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t permissionsOf(const std::string& path)
{
    struct stat info {};
    // A non-fatal check: a failed stat is recorded and the zeroed struct yields mode 0.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// ---------------------------------------------------------------------------------------------
// Existence checks and directory creation

struct ExistenceCase {
    const char* path;  // below a folder holding Sub/, Sub../, f.txt and link -> Sub
    bool isDirectory;
    bool isFile;
};

void PrintTo(const ExistenceCase& c, std::ostream* out)
{
    *out << '"' << c.path << '"';
}

class ExistenceTest : public ::testing::TestWithParam<ExistenceCase> {};

TEST_P(ExistenceTest, ReportsWhatIsThere)
{
    const TempDir tmp;
    tmp.makeDir("Sub");
    tmp.makeDir("Sub..");
    tmp.writeFile("f.txt", "x");
    // link points to Sub, so "link/" must be followed to a directory.
    std::filesystem::create_directory_symlink(tmp / "Sub", tmp / "link");
    const LinuxFileSystem fs;
    const std::string path = tmp / GetParam().path;

    EXPECT_EQ(fs.directoryExists(path), GetParam().isDirectory);
    EXPECT_EQ(fs.fileExists(path), GetParam().isFile);
}

// Trailing dots are part of the name: Sub and Sub.. exist, but Sub. and Sub... must not be
// resolved to either. A slash after a file, f.txt/, names nothing.
INSTANTIATE_TEST_SUITE_P(LinuxFileSystem, ExistenceTest,
                         ::testing::Values(ExistenceCase{"Sub", true, false}, ExistenceCase{"Sub/", true, false},
                                           ExistenceCase{"Sub..", true, false}, ExistenceCase{"Sub../", true, false},
                                           ExistenceCase{"Sub.", false, false}, ExistenceCase{"Sub...", false, false},
                                           ExistenceCase{"link/", true, false}, ExistenceCase{"f.txt", false, true},
                                           ExistenceCase{"f.txt/", false, false}, ExistenceCase{"none", false, false},
                                           ExistenceCase{"none/", false, false}));

TEST(LinuxFileSystem, EmptyPathExistsAsNothing)
{
    const LinuxFileSystem fs;
    // An empty path is neither a directory nor a file.
    EXPECT_FALSE(fs.directoryExists(""));
    EXPECT_FALSE(fs.fileExists(""));
}

TEST(LinuxFileSystem, CreateDirectoryMakesOnePrivateLevel)
{
    struct Case {
        const char* argument;
        const char* created;  // the name that must exist afterwards, or nullptr
        bool result;
    };
    // Dots../ returns false because the case before made Dots..; Have exists beforehand;
    // Missing/Child fails because only one level is created.
    const Case cases[] = {
        {"New", "New", true},       {"Slash/", "Slash", true},
        {"Dots..", "Dots..", true}, {"Dots../", "Dots..", false},  // made by the case before
        {"Have", "Have", false},    {"Missing/Child", nullptr, false},
    };
    const TempDir tmp;
    tmp.makeDir("Have");
    LinuxFileSystem fs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(fs.createDirectory(tmp / c.argument), c.result);
        // Permissions are checked only for folders this call created.
        if (c.created && c.result) {
            EXPECT_EQ(permissionsOf(tmp / c.created), 0700u);
        }
    }
    // No Missing or Child appeared, and Slash was made without its slash.
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"Dots..", "Have", "New", "Slash"}));
}

// ---------------------------------------------------------------------------------------------
// Folder moves without anything in use

TEST(LinuxFileSystem, MoveFolderTakesTheContentAlong)
{
    const TempDir tmp;
    tmp.makeDir("Src/inner");
    tmp.writeFile("Src/inner/a.txt", "");
    tmp.writeFile("Src/b.txt", "bee");
    LinuxFileSystem fs;

    // ASSERT, so the content checks never run against a failed move.
    ASSERT_EQ(fs.moveFolder(tmp / "Src", tmp / "Dst"), MoveResult::Moved);
    EXPECT_FALSE(fs.directoryExists(tmp / "Src"));
    EXPECT_EQ(TempDir::readFile(tmp / "Dst/b.txt"), "bee");
    EXPECT_TRUE(fs.fileExists(tmp / "Dst/inner/a.txt"));
}

TEST(LinuxFileSystem, MoveFolderKeepsTrailingDotsBothWays)
{
    const TempDir tmp;
    tmp.makeDir("P");
    tmp.writeFile("P/x", "x");
    LinuxFileSystem fs;

    // The slash on P../ is dropped but both dots kept, so the folder becomes P..; moving back
    // gives P with its file intact.
    ASSERT_EQ(fs.moveFolder(tmp / "P", tmp / "P../"), MoveResult::Moved);
    EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"P.."});
    ASSERT_EQ(fs.moveFolder(tmp / "P../", tmp / "P"), MoveResult::Moved);
    EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"P"});
    EXPECT_EQ(TempDir::readFile(tmp / "P/x"), "x");
}

struct RefusedMoveCase {
    const char* name;
    const char* from;
    const char* to;
    MoveResult expected;
};

void PrintTo(const RefusedMoveCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedMoveTest : public ::testing::TestWithParam<RefusedMoveCase> {};

// Src holds s.txt, Empty is empty, Full holds f.txt, File is a file.
TEST_P(RefusedMoveTest, LeavesBothSidesUntouched)
{
    const TempDir tmp;
    tmp.makeDir("Src");
    tmp.writeFile("Src/s.txt", "source");
    tmp.makeDir("Empty");
    tmp.makeDir("Full");
    tmp.writeFile("Full/f.txt", "target");
    tmp.writeFile("File", "file");
    LinuxFileSystem fs;

    // After any refusal every name and every file's bytes match the setup.
    EXPECT_EQ(fs.moveFolder(tmp / GetParam().from, tmp / GetParam().to), GetParam().expected);
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"Empty", "File", "Full", "Src"}));
    EXPECT_EQ(TempDir::readFile(tmp / "Src/s.txt"), "source");
    EXPECT_EQ(TempDir::readFile(tmp / "Full/f.txt"), "target");
    EXPECT_EQ(TempDir::readFile(tmp / "File"), "file");
    // Empty is still empty, so even an empty target was not replaced.
    EXPECT_TRUE(namesIn(tmp / "Empty").empty());
}

// An empty target still counts as existing; a file as source gives SourceMissing like an absent
// one; a missing target parent or a target inside the source gives Failed.
INSTANTIATE_TEST_SUITE_P(
    LinuxFileSystem, RefusedMoveTest,
    ::testing::Values(RefusedMoveCase{"EmptyTarget", "Src", "Empty", MoveResult::TargetExists},
                      RefusedMoveCase{"EmptyTargetWithSlash", "Src/", "Empty/", MoveResult::TargetExists},
                      RefusedMoveCase{"NonEmptyTarget", "Src", "Full", MoveResult::TargetExists},
                      RefusedMoveCase{"FileTarget", "Src", "File", MoveResult::TargetExists},
                      RefusedMoveCase{"MissingSource", "Gone", "New", MoveResult::SourceMissing},
                      RefusedMoveCase{"SourceIsAFile", "File", "New", MoveResult::SourceMissing},
                      RefusedMoveCase{"TargetParentMissing", "Src", "Gone/New", MoveResult::Failed},
                      RefusedMoveCase{"IntoItself", "Src", "Src/New", MoveResult::Failed}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Folders in use

/// Something that keeps a path in use until it is destroyed.
class Hold {
public:
    // The virtual destructor lets unique_ptr<Hold> destroy the derived hold and release its path.
    virtual ~Hold() = default;
};

class OpenFileHold final : public Hold {
public:
    // With unlinkAfterOpen the name is gone but the open descriptor still keeps the folder in use.
    OpenFileHold(const std::string& path, bool unlinkAfterOpen)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0) << path;
        if (unlinkAfterOpen) {
            EXPECT_EQ(::unlink(path.c_str()), 0);
        }
    }
    // Closing the descriptor ends the hold.
    ~OpenFileHold() override { ::close(m_fd); }

private:
    int m_fd;
};

class MappedFileHold final : public Hold {
public:
    explicit MappedFileHold(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path;
        // A one-byte private read-only mapping is enough to show the file in the process's maps.
        m_address = ::mmap(nullptr, 1, PROT_READ, MAP_PRIVATE, fd, 0);
        EXPECT_NE(m_address, MAP_FAILED);
        ::close(fd);  // only the mapping keeps the file in use
    }
    ~MappedFileHold() override
    {
        // Unmaps only when the mapping succeeded.
        if (m_address != MAP_FAILED)
            ::munmap(m_address, 1);
    }

private:
    void* m_address = MAP_FAILED;
};

/// A child process (sleep) whose working folder is the given one.
class ChildHold final : public Hold {
public:
    explicit ChildHold(const std::string& folder)
    {
        int ready[2];
        // The writing end is close-on-exec, so a successful exec closes it and the parent reads
        // end of file, while a failure sends errno first.
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed";
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            int error = 0;
            // execlp searches PATH for sleep; 60 seconds outlasts any test, and the destructor
            // kills it sooner.
            if (::chdir(folder.c_str()) == 0) {
                ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            }
            // Reached only when chdir or exec failed.
            error = errno;
            [[maybe_unused]] const ssize_t ignored = ::write(ready[1], &error, sizeof error);
            ::_exit(127);
        }
        ::close(ready[1]);
        // The pipe closes on exec, by which time the child works in the folder.
        int error = 0;
        // Returns 0 once exec has closed the child's copy, or sizeof error bytes when the child
        // reported a failure.
        const ssize_t got = ::read(ready[0], &error, sizeof error);
        ::close(ready[0]);
        EXPECT_GT(m_pid, 0);
        EXPECT_EQ(got, 0) << "child could not start: " << std::strerror(error);
    }
    ~ChildHold() override
    {
        // Kills and then reaps the child, so it does not linger as a zombie before the next move.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const noexcept { return m_pid; }

private:
    pid_t m_pid = -1;
};

enum class HoldKind { OpenFile, OpenDeletedFile, MappedFile, ChildWorkingFolder };

struct InUseCase {
    const char* name;
    HoldKind kind;
    const char* held;  // below the temporary folder; a file, or a folder for a child
    const char* from;  // how the move names the folder "Work"
    // Expected result of the first move while the hold is alive; for Moved the test stops after
    // that move.
    MoveResult whileHeld;
};

std::unique_ptr<Hold> makeHold(const TempDir& tmp, const InUseCase& c)
{
    // Builds the held path under the temporary folder, creating parents as needed, then wraps it
    // in the hold the kind asks for.
    const std::filesystem::path held = tmp / c.held;
    if (c.kind == HoldKind::ChildWorkingFolder) {
        std::filesystem::create_directories(held);
        return std::make_unique<ChildHold>(held.string());
    }
    std::filesystem::create_directories(held.parent_path());
    tmp.writeFile(c.held, "held");
    if (c.kind == HoldKind::MappedFile)
        return std::make_unique<MappedFileHold>(held.string());
    return std::make_unique<OpenFileHold>(held.string(), c.kind == HoldKind::OpenDeletedFile);
}

void PrintTo(const InUseCase& c, std::ostream* out)
{
    *out << c.name;
}

class InUseTest : public ::testing::TestWithParam<InUseCase> {};

TEST_P(InUseTest, RefusesOnlyWhileHeld)
{
    const InUseCase& c = GetParam();
    const TempDir tmp;
    tmp.makeDir("Work");
    tmp.writeFile("Work/w.txt", "work");
    // alias links to the whole temporary folder, so "alias/Work" reaches Work through a link and
    // must still be seen as in use.
    std::filesystem::create_directory_symlink(tmp.path(), tmp / "alias");
    LinuxFileSystem fs;

    auto hold = makeHold(tmp, c);
    ASSERT_EQ(fs.moveFolder(tmp / c.from, tmp / "Moved"), c.whileHeld);
    // Sibling cases expect Moved and stop here.
    if (c.whileHeld != MoveResult::InUse)
        return;
    // A refused move left Work and its file in place and created no Moved.
    EXPECT_EQ(TempDir::readFile(tmp / "Work/w.txt"), "work");
    EXPECT_FALSE(fs.directoryExists(tmp / "Moved"));

    // Releasing the hold must make the same move succeed.
    hold.reset();
    EXPECT_EQ(fs.moveFolder(tmp / c.from, tmp / "Moved"), MoveResult::Moved);
    EXPECT_EQ(TempDir::readFile(tmp / "Moved/w.txt"), "work");
}

// Work.old, Work-2 and Workshop share the beginning "Work", but a match must end at a path
// separator, so their holds do not block moving Work.
INSTANTIATE_TEST_SUITE_P(
    LinuxFileSystem, InUseTest,
    ::testing::Values(InUseCase{"OpenFile", HoldKind::OpenFile, "Work/a.txt", "Work", MoveResult::InUse},
                      InUseCase{"OpenFileDeep", HoldKind::OpenFile, "Work/x/y/a.txt", "Work", MoveResult::InUse},
                      InUseCase{"OpenFileSlash", HoldKind::OpenFile, "Work/a.txt", "Work/", MoveResult::InUse},
                      InUseCase{"OpenFileViaLink", HoldKind::OpenFile, "Work/a.txt", "alias/Work", MoveResult::InUse},
                      InUseCase{"DeletedFile", HoldKind::OpenDeletedFile, "Work/a.txt", "Work", MoveResult::InUse},
                      InUseCase{"MappedFile", HoldKind::MappedFile, "Work/lib.so", "Work", MoveResult::InUse},
                      InUseCase{"ChildInFolder", HoldKind::ChildWorkingFolder, "Work", "Work", MoveResult::InUse},
                      InUseCase{"ChildInSubFolder", HoldKind::ChildWorkingFolder, "Work/sub", "Work",
                                MoveResult::InUse},
                      // Siblings that share the name's beginning are not inside the folder.
                      InUseCase{"SiblingWithDot", HoldKind::OpenFile, "Work.old/a.txt", "Work", MoveResult::Moved},
                      InUseCase{"SiblingWithDash", HoldKind::ChildWorkingFolder, "Work-2", "Work", MoveResult::Moved},
                      InUseCase{"SiblingLonger", HoldKind::OpenFile, "Workshop/a.txt", "Work", MoveResult::Moved}),
    [](const auto& param) { return std::string(param.param.name); });

/// Works in the given folder until destroyed, then goes back to where it was.
class WorkingFolder final {
public:
    explicit WorkingFolder(const std::string& folder)
        : m_before(std::filesystem::current_path())
    {
        // Changes the whole process's working folder, so every later step in the test runs there.
        std::filesystem::current_path(folder);
    }
    // Goes back to the saved folder.
    ~WorkingFolder() { std::filesystem::current_path(m_before); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_before;
};

// Started from a shell inside the folder (`cd Work && cindermoor . JiaMi`), the tool works there
// itself; only the shell, another process, holds the folder.
TEST(LinuxFileSystem, ItsOwnWorkingFolderHoldsNothingButAProcessStartedThereDoes)
{
    const TempDir tmp;
    const std::string work = tmp.makeDir("Work");
    const std::string moved = tmp / "Moved";
    LinuxFileSystem fs;
    // Declared after tmp, so it is destroyed first and leaves Work before TempDir removes it; the
    // trailing slash must not matter.
    const WorkingFolder inside(work + "/");

    {
        const ChildHold child(work);
        // This process also works in Work, yet only the child may be reported.
        const std::vector<FolderUser> users = fs.folderUsers(work);
        ASSERT_EQ(users.size(), 1u) << "the child alone, once";
        EXPECT_EQ(users[0].pid, child.pid());
        EXPECT_EQ(users[0].name, "sleep");
        // The child alone makes the move refuse.
        EXPECT_EQ(fs.moveFolder(work, moved), MoveResult::InUse);
    }
    // The child was killed and reaped at the end of the inner scope.
    EXPECT_TRUE(fs.folderUsers(work).empty());
    // The test itself still works inside Work, yet both moves succeed.
    EXPECT_EQ(fs.moveFolder(work, moved), MoveResult::Moved);
    EXPECT_EQ(fs.moveFolder(moved, work), MoveResult::Moved);
}

// Inside a batch the process table is read at the first move only, so a file opened later goes
// unseen until the outermost batch ends.
TEST(LinuxFileSystem, BatchReadsProcessesOnceUntilOutermostEnd)
{
    // Depths 1, 2 and 3: depth begins, the first move, then depth - 1 ends leave exactly one level
    // open.
    for (const int depth : {1, 2, 3}) {
        SCOPED_TRACE(depth);
        const TempDir tmp;
        tmp.makeDir("First");
        tmp.makeDir("Work");
        LinuxFileSystem fs;

        for (int i = 0; i < depth; ++i)
            fs.beginMoveBatch();
        // The first move in the batch reads the process table.
        ASSERT_EQ(fs.moveFolder(tmp / "First", tmp / "First2"), MoveResult::Moved);
        for (int i = 1; i < depth; ++i)
            fs.endMoveBatch();

        // Opened after that reading, so the batch's copy does not list it.
        const OpenFileHold hold(tmp.writeFile("Work/a.txt", ""), false);
        // Still Moved because the batch reuses its earlier reading.
        EXPECT_EQ(fs.moveFolder(tmp / "Work", tmp / "Work2"), MoveResult::Moved);
        // Closes the last open level; the next move reads the table afresh and sees the open file.
        fs.endMoveBatch();
        EXPECT_EQ(fs.moveFolder(tmp / "Work2", tmp / "Work"), MoveResult::InUse);
    }
}

TEST(LinuxFileSystem, BatchReadsProcessesAtItsFirstMoveNotAtItsStart)
{
    const TempDir tmp;
    tmp.makeDir("Work");
    LinuxFileSystem fs;
    // MoveBatch opens a batch for its lifetime without reading the table yet.
    const MoveBatch batch(fs);

    const OpenFileHold hold(tmp.writeFile("Work/a.txt", ""), false);
    // The first move reads the table after the file was opened, so it sees the hold.
    EXPECT_EQ(fs.moveFolder(tmp / "Work", tmp / "Work2"), MoveResult::InUse);
}

// ---------------------------------------------------------------------------------------------
// Process table reading

TEST(LinuxFileSystemScanner, ReadsWorkingFoldersOpenAndMappedFilesOfTheUsersProcesses)
{
    constexpr uid_t user = 1000;
    const TempDir tmp;
    // Builds proc/<name> with an optional status file and an optional cwd link, and returns the
    // folder.
    const auto process = [&](const std::string& name, const char* status, const char* cwd) {
        const std::string dir = tmp.makeDir("proc/" + name);
        if (status)
            tmp.writeFile("proc/" + name + "/status", status);
        if (cwd)
            std::filesystem::create_symlink(cwd, dir + "/cwd");
        return dir;
    };
    // Process 100 belongs to the user and has a working folder, descriptors and mappings.
    const std::string app
        = process("100", "Name:\tapp\nUmask:\t0022\nUid:\t1000\t1000\t1000\t1000\n", "/home/u/project");
    tmp.makeDir("proc/100/fd");
    // Descriptor links: a terminal path, a socket pseudo-name that must be dropped, and a deleted
    // file whose " (deleted)" suffix must be cut.
    std::filesystem::create_symlink("/dev/pts/0", app + "/fd/0");
    std::filesystem::create_symlink("socket:[4711]", app + "/fd/3");
    std::filesystem::create_symlink("/home/u/notes.txt (deleted)", app + "/fd/4");
    // Paths start after the inode column and may hold spaces; [heap], [vdso] and anonymous lines
    // are skipped, the repeated /usr/bin/app appears once, and /dev/zero loses its suffix.
    tmp.writeFile("proc/100/maps",
                  "55d0c0a00000-55d0c0a02000 r--p 00000000 08:01 1234    /usr/bin/app\n"
                  "55d0c0a02000-55d0c0a06000 r-xp 00002000 08:01 1234    /usr/bin/app\n"
                  "55d0c1000000-55d0c1021000 rw-p 00000000 00:00 0       [heap]\n"
                  "7f0000000000-7f0000001000 r--p 00000000 08:01 99      /home/u/My Files/a b.so\n"
                  "7f0000002000-7f0000003000 rw-s 00000000 00:01 77      /dev/zero (deleted)\n"
                  "7f0000004000-7f0000005000 rw-p 00000000 00:00 0 \n"
                  "7ffd00000000-7ffd00001000 r-xp 00000000 00:00 0       [vdso]");
    // Another real uid, even with this user's effective uid, is another user's process.
    process("200", "Name:\tsu\nUid:\t1001\t1000\t1000\t1000\n", "/other/place");
    // Vanished or unreadable: no status.
    process("300", nullptr, "/vanished");
    // Readable status but nothing else, then one more process that must still be read.
    process("400", "Uid:\t1000\t1000\t1000\t1000\n", nullptr);
    // Process 500 comes after the unreadable ones, so the scan must go on past them.
    process("500", "Uid:\t1000\t1000\t1000\t1000\n", "/srv/500");
    // Not a process id.
    process("self2", "Uid:\t1000\t1000\t1000\t1000\n", "/not/a/process");
    // The scanning process itself: its working folder does not count, its open files do.
    const std::string own = process("600", "Name:\tcindermoor\nUid:\t1000\t1000\t1000\t1000\n", "/home/u/started-here");
    tmp.makeDir("proc/600/fd");
    std::filesystem::create_symlink("/home/u/data/list.txt", own + "/fd/5");

    // Scans the fabricated tree as uid 1000, with 600 as the scanning process.
    const InUseScanner scanner = InUseScanner::scan(tmp / "proc", user, 600);

    // The sorted result lacks /other/place (real uid 1001), /vanished (no status), /not/a/process
    // (not numeric) and /home/u/started-here (own working folder), but keeps the scanner's own
    // open file.
    EXPECT_EQ(scanner.paths(),
              (std::vector<std::string>{"/dev/pts/0", "/dev/zero", "/home/u/My Files/a b.so", "/home/u/data/list.txt",
                                        "/home/u/notes.txt", "/home/u/project", "/srv/500", "/usr/bin/app"}));
    EXPECT_TRUE(scanner.users("/home/u/started-here").empty());
    std::vector<std::pair<long, std::string>> users;
    // 100 counts through /home/u/project and 600 through its open file list.txt.
    for (const FolderUser& program : scanner.users("/home/u"))
        users.emplace_back(program.pid, program.name);
    std::sort(users.begin(), users.end());  // the table's order is the directory's
    EXPECT_EQ(users, (std::vector<std::pair<long, std::string>>{{100, "app"}, {600, "cindermoor"}}));
    EXPECT_EQ(scanner.users("/srv/500").size(), 1u);
    EXPECT_TRUE(scanner.users("/home/u/proj").empty()) << "a sibling's prefix is not the folder";
    EXPECT_TRUE(scanner.users("/other").empty()) << "another user's process";
}

TEST(LinuxFileSystemScanner, AFileMappedFromAFolderWithALineBreakInItsNameIsSeen)
{
    // The kernel escapes the line break in /proc/PID/maps; only the mapping holds the file.
    const TempDir tmp;
    // The name holds a real line break, which the scanner has to decode back before comparing.
    const std::string folder = tmp.makeDir("New\nLine");
    const std::string file = tmp.writeFile("New\nLine/lib.bin", std::string(4096, 'x'));
    const int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The descriptor is closed right after mapping, so only the mapping holds the file.
    void* mapped = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);

    LinuxFileSystem fs;
    // InUse only if the maps entry is matched to this folder despite the line break.
    EXPECT_EQ(fs.moveFolder(folder, tmp / "Moved"), MoveResult::InUse);
    // Unmapping releases the last hold, so the same move now succeeds.
    munmap(mapped, 4096);
    EXPECT_EQ(fs.moveFolder(folder, tmp / "Moved"), MoveResult::Moved);
}

TEST(LinuxFileSystemScanner, MissingProcessTableSeesNothing)
{
    const TempDir tmp;
    // A missing process table root gives an empty result, not an error.
    EXPECT_TRUE(InUseScanner::scan(tmp / "none", 0, 0).paths().empty());
}

// A file the tool has open in a folder still holds it: its own data may lie there.
TEST(LinuxFileSystemScanner, RealScanSeesThisProcessesFilesButNotItsWorkingFolder)
{
    const TempDir tmp;
    const std::string file = tmp.writeFile("open.txt", "");
    const OpenFileHold hold(file, false);
    // Canonical, so it matches the resolved paths the process table reports even if the temporary
    // folder lies behind a link.
    const std::string here = std::filesystem::canonical(tmp.makeDir("here")).string();
    const WorkingFolder inside(here);
    // Scans the real process table as this process.
    const InUseScanner scanner = InUseScanner::scan();

    // binary_search needs the list sorted, so paths() is expected in sorted order.
    const auto& paths = scanner.paths();
    EXPECT_FALSE(std::binary_search(paths.begin(), paths.end(), here)) << here;
    const std::string canonical = std::filesystem::canonical(file).string();
    EXPECT_TRUE(std::binary_search(paths.begin(), paths.end(), canonical)) << canonical;
}

TEST(LinuxFileSystemScanner, FolderIsInUseWhenAPathIsItOrLiesBelowIt)
{
    // Six paths with one duplicate.
    const InUseScanner scanner(
        {"/srv", "/home/u/Work/sub/f", "/home/u/Work.old/x", "/home/u/Work-2", "/home/u/Other", "/home/u/Work/sub/f"});
    struct Case {
        const char* folder;
        bool inUse;
    };
    // "/home/u/Work/su" is false because the held path continues with 'b', not '/'; "/home/u" is
    // true because paths lie below it; "/" covers every absolute path; an empty folder matches
    // nothing.
    const Case cases[] = {
        {"/home/u/Work", true},
        {"/home/u/Work/sub", true},
        {"/home/u/Work/sub/f", true},
        {"/home/u/Work/su", false},
        {"/home/u/Wor", false},
        {"/home/u/Work-2", true},
        {"/home/u/Work-", false},
        {"/home/u/Work.old", true},
        {"/home/u", true},
        {"/home/u/Other/deeper", false},
        {"/srv", true},
        {"/sr", false},
        {"/srv2", false},
        {"/zzz", false},
        {"/", true},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanner.isInUse(c.folder), c.inUse) << c.folder;

    // Six given, one repeated, so five remain.
    EXPECT_EQ(scanner.paths().size(), 5u) << "duplicates are dropped";
    EXPECT_FALSE(InUseScanner(std::vector<std::string>{}).isInUse("/home"));
}

// ---------------------------------------------------------------------------------------------
// File operations

// ---------------------------------------------------------------------------------------------
// Access to a locked folder

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    // 07777 on failure, a mode no case expects, so a missing folder fails the comparison.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

TEST(LinuxFileSystem, WithdrawnAccessComesBackAsItWas)
{
    // Includes a sticky-bit mode and 0500 without owner write, both of which must come back
    // exactly.
    for (const mode_t mode : {0755u, 0700u, 0750u, 01777u, 0500u}) {
        const TempDir tmp;
        const std::string folder = tmp.makeDir("F");
        tmp.writeFile("F/a.txt", "a");
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        LinuxFileSystem fs;

        // Withdrawal clears the mode to 0 and records the old one, which folderAccess reports as
        // marked.
        ASSERT_EQ(fs.withdrawAccess(folder), WithdrawResult::Withdrawn) << std::oct << mode;
        EXPECT_EQ(modeOf(folder), 0u);
        EXPECT_TRUE(fs.folderAccess(folder).withdrawn);
        EXPECT_TRUE(fs.folderAccess(folder).marked);
        // A second withdrawal must not take the cleared mode for the one to keep.
        ASSERT_EQ(fs.withdrawAccess(folder + "/"), WithdrawResult::Withdrawn);

        // Restoring returns the recorded mode, sticky bit included, and clears the mark.
        ASSERT_TRUE(fs.restoreAccess(folder));
        EXPECT_EQ(modeOf(folder), mode) << std::oct << mode;
        EXPECT_FALSE(fs.folderAccess(folder).marked);
        EXPECT_EQ(TempDir::readFile(folder + "/a.txt"), "a");
        EXPECT_TRUE(fs.restoreAccess(folder)) << "an open folder is left alone";
        EXPECT_EQ(modeOf(folder), mode);
    }
}

TEST(LinuxFileSystem, AnInterruptedUnlockKeepsTheModeFromBeforeTheLock)
{
    // An unlock opens the folder to its owner first (0700), reads the kept mode, then sets it.
    const TempDir tmp;
    const std::string folder = tmp.makeDir("F");
    // 0751 is the mode that must survive the interruption.
    ASSERT_EQ(::chmod(folder.c_str(), 0751), 0);
    LinuxFileSystem fs;
    ASSERT_EQ(fs.withdrawAccess(folder), WithdrawResult::Withdrawn);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);  // stopped here

    // Withdrawing a folder that is still marked must keep the recorded 0751 rather than record the
    // 0700 it has now.
    ASSERT_EQ(fs.withdrawAccess(folder), WithdrawResult::Withdrawn);  // locked again
    ASSERT_TRUE(fs.restoreAccess(folder));
    EXPECT_EQ(modeOf(folder), 0751u);
}

TEST(LinuxFileSystem, AFolderWithNoKeptModeGetsWhatANewFolderWouldGet)
{
    const TempDir tmp;
    const std::string folder = tmp.makeDir("F");
    // Mode 0 with no recorded mode: withdrawn but not marked.
    ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
    LinuxFileSystem fs;
    EXPECT_EQ(fs.folderAccess(folder).withdrawn, true);
    EXPECT_EQ(fs.folderAccess(folder).marked, false);
    // umask returns the old mask, put back right after the restore.
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(fs.restoreAccess(folder));
    ::umask(mask);
    // With no recorded mode, a new folder's default applies: 0777 & ~027 = 0750.
    EXPECT_EQ(modeOf(folder), 0750u);
}

TEST(LinuxFileSystem, AnotherUsersFolderCannotBeWithdrawn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const TempDir tmp;
    // 0777 lets uid 65534 reach Roots inside the temporary folder.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
    const std::string folder = tmp.makeDir("Roots");
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setgid goes first, since after setuid the process could no longer change its group; exit
        // code 2 marks that failure.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        // Exit code 0 only for NotOwner, 1 for any other result.
        LinuxFileSystem fs;
        ::_exit(fs.withdrawAccess(folder) == WithdrawResult::NotOwner ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The refused attempt left the folder's mode unchanged.
    EXPECT_EQ(modeOf(folder), 0755u);
}

TEST(LinuxFileSystem, EntryKindDoesNotFollowLinks)
{
    const TempDir tmp;
    tmp.makeDir("dir");
    tmp.writeFile("file", "x");
    std::filesystem::create_symlink("dir", tmp / "to-dir");
    std::filesystem::create_symlink("nothing", tmp / "dangling");
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    LinuxFileSystem fs;
    // Links are reported as Link whether their target is a folder or missing; a fifo is Other and
    // a missing name None.
    EXPECT_EQ(fs.entryKind(tmp / "dir"), EntryKind::Directory);
    EXPECT_EQ(fs.entryKind(tmp / "file"), EntryKind::File);
    EXPECT_EQ(fs.entryKind(tmp / "to-dir"), EntryKind::Link);
    EXPECT_EQ(fs.entryKind(tmp / "dangling"), EntryKind::Link);
    EXPECT_EQ(fs.entryKind(tmp / "fifo"), EntryKind::Other);
    EXPECT_EQ(fs.entryKind(tmp / "missing"), EntryKind::None);
}

TEST(LinuxFileSystem, MoveFileNeverReplacesAndLeavesFoldersAlone)
{
    struct Case {
        const char* from;
        const char* to;
        bool moved;
    };
    // In order: a.txt becomes c.txt; c.txt onto b.txt is refused because b.txt exists; none is
    // missing; Dir is a folder; Missing has no parent folder.
    const Case cases[] = {
        {"a.txt", "c.txt", true}, {"c.txt", "b.txt", false},  // target exists
        {"none", "d.txt", false}, {"Dir", "Dir2", false},    {"c.txt", "Missing/c.txt", false},
    };
    const TempDir tmp;
    tmp.writeFile("a.txt", "a");
    tmp.writeFile("b.txt", "b");
    tmp.makeDir("Dir");
    LinuxFileSystem fs;
    for (const Case& c : cases)
        EXPECT_EQ(fs.moveFile(tmp / c.from, tmp / c.to), c.moved) << c.from << " -> " << c.to;

    // a.txt is gone, b.txt keeps "b" and c.txt holds a's bytes.
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"Dir", "b.txt", "c.txt"}));
    EXPECT_EQ(TempDir::readFile(tmp / "b.txt"), "b");
    EXPECT_EQ(TempDir::readFile(tmp / "c.txt"), "a");
}

TEST(LinuxFileSystem, DeleteFileAndRemoveDirectoryTouchOnlyTheirKind)
{
    const TempDir tmp;
    tmp.writeFile("f.txt", "f");
    tmp.writeFile("hidden.txt", "h");
    tmp.makeDir("Empty");
    tmp.makeDir("Full");
    tmp.writeFile("Full/x", "x");
    LinuxFileSystem fs;
    fs.setHiddenSystem(tmp / "hidden.txt");
    EXPECT_TRUE(fs.fileExists(tmp / "hidden.txt")) << "a marked file keeps its name";

    // deleteFile refuses a folder and a missing name.
    EXPECT_FALSE(fs.deleteFile(tmp / "Empty"));
    EXPECT_FALSE(fs.deleteFile(tmp / "none"));
    EXPECT_TRUE(fs.deleteFile(tmp / "f.txt"));
    EXPECT_TRUE(fs.deleteFile(tmp / "hidden.txt"));
    // removeDirectory refuses a folder with content and a missing name, and takes a trailing
    // slash.
    EXPECT_FALSE(fs.removeDirectory(tmp / "Full"));
    EXPECT_FALSE(fs.removeDirectory(tmp / "none"));
    EXPECT_TRUE(fs.removeDirectory(tmp / "Empty/"));

    EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"Full"});
    EXPECT_EQ(namesIn(tmp / "Full"), std::vector<std::string>{"x"});
}

TEST(LinuxFileSystem, ReadFileReturnsExactBytes)
{
    std::string bytes;
    // 768 bytes, every byte value three times, NUL included.
    for (int i = 0; i < 256 * 3; ++i)
        bytes.push_back(static_cast<char>(i));
    const TempDir tmp;
    const LinuxFileSystem fs;

    EXPECT_EQ(fs.readFile(tmp.writeFile("data", bytes), bytes.size()), bytes);
    // A limit of 0 still reads an empty file, so the limit is inclusive.
    EXPECT_EQ(fs.readFile(tmp.writeFile("empty", ""), 0), "");
}

TEST(LinuxFileSystem, ReadFileRefusesFilesLargerThanTheLimit)
{
    struct Case {
        std::uint64_t size;
        bool refused;
    };
    constexpr std::uint64_t limit = 4096;
    // 4096 sits at the inclusive limit, 4097 is one over, and 1 << 33 = 8589934592 needs more than
    // 32 bits.
    const Case cases[] = {{limit, false}, {limit + 1, true}, {std::uint64_t{1} << 33, true}};
    const TempDir tmp;
    const LinuxFileSystem fs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = tmp.writeFile("sparse", "");
        // truncate makes a sparse file of exactly that size without writing data, which reads back
        // as NULs.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        if (!c.refused) {
            EXPECT_EQ(fs.readFile(path, limit), std::string(limit, '\0'));
            continue;
        }
        try {
            fs.readFile(path, limit);
            ADD_FAILURE() << "not refused";
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), path);
            // The message names the limit that was passed in.
            EXPECT_EQ(e.systemMessage(), "file is larger than 4096 bytes");
        }
    }
}

// Files under /proc claim a size of 0, like a file that grows while it is read.
TEST(LinuxFileSystem, ReadFileStopsWhenMoreArrivesThanTheSizeSaid)
{
    const LinuxFileSystem fs;
    // The reported size is 0, so only the bytes actually read can exceed the 16-byte limit; with 1
    // MiB the whole status fits.
    EXPECT_THROW(fs.readFile("/proc/self/status", 16), FileError);
    EXPECT_NE(fs.readFile("/proc/self/status", 1 << 20).find("Uid:"), std::string::npos);
}

TEST(LinuxFileSystem, ReadFileReportsSystemErrorsWithThePath)
{
    const TempDir tmp;
    tmp.makeDir("Dir");
    const LinuxFileSystem fs;
    // Each failure carries the path and the system's text for its errno.
    const std::pair<std::string, int> cases[] = {{tmp / "none", ENOENT}, {tmp / "Dir", EISDIR}};
    for (const auto& [path, error] : cases) {
        try {
            fs.readFile(path, 1024);
            ADD_FAILURE() << "read " << path;
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_EQ(e.systemMessage(), std::strerror(error));
        }
    }
}

TEST(LinuxFileSystem, ReadFileReadsOnlyRegularFilesAndNeverWaits)
{
    const TempDir tmp;
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    tmp.writeFile("real", "data");
    std::filesystem::create_symlink(tmp / "real", tmp / "link");
    const LinuxFileSystem fs;
    // A fifo would block an ordinary read, and link is refused even though it leads to a regular
    // file.
    for (const char* name : {"fifo", "link"}) {
        // On its own thread: a read that blocks must fail the test, not hang it.
        auto read = std::async(std::launch::async, [&] { return fs.readFile(tmp / name, 1024); });
        if (read.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
            ADD_FAILURE() << name << ": the read waits";
            // Opening the writing end releases a reader blocked on the fifo, so the future
            // finishes and the test ends.
            const int writer = ::open((tmp / name).c_str(), O_WRONLY);  // lets it go
            ::close(writer);
        }
        try {
            read.get();
            ADD_FAILURE() << name << " was read";
        } catch (const FileError& e) {
            // A refused read names the path as given, not a resolved one.
            EXPECT_EQ(e.path(), tmp / name);
        }
    }
    EXPECT_EQ(fs.readFile(tmp / "real", 1024), "data");
}

// ---------------------------------------------------------------------------------------------
// Atomic writes

TEST(LinuxFileSystem, WriteFileAtomicWritesExactBytesWithTheRightMode)
{
    struct Case {
        FileAccess access;
        mode_t mode;
        const char* old;  // existing content, or nullptr
    };
    // An existing file starts with the opposite mode, so the result must come from the access
    // argument, not from the old file.
    const Case cases[] = {{FileAccess::OwnerOnly, 0600, nullptr},
                          {FileAccess::Shared, 0644, nullptr},
                          {FileAccess::OwnerOnly, 0600, "old content that is longer"},
                          {FileAccess::Shared, 0644, "old"}};
    // The length is given, since the NUL would otherwise end the literal; CR, LF and 0xFF also
    // pass unchanged.
    const std::string bytes("new\0\r\n\xff bytes", 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old ? c.old : "no old file");
        const TempDir tmp;
        const std::string target = tmp / "data.bin";
        if (c.old) {
            tmp.writeFile("data.bin", c.old);
            ::chmod(target.c_str(), c.mode == 0600 ? 0644 : 0600);
        }
        LinuxFileSystem fs;
        fs.writeFileAtomic(target, bytes, c.access);

        EXPECT_EQ(TempDir::readFile(target), bytes);
        EXPECT_EQ(permissionsOf(target), c.mode);
        // Only data.bin remains, so no temporary file is left beside it.
        EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"data.bin"});
    }
}

struct FailedWriteCase {
    const char* name;
    const char* target;
    bool needsNonRoot;  // root ignores folder permissions
};

void PrintTo(const FailedWriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedWriteTest : public ::testing::TestWithParam<FailedWriteCase> {};

// The folder holds data.bin ("old"), Dir/inner and ReadOnly/data.bin ("old") in a 0500 folder.
TEST_P(FailedWriteTest, ThrowsAndLeavesEverythingAsItWas)
{
    if (GetParam().needsNonRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root may write into read-only folders";
    const TempDir tmp;
    tmp.writeFile("data.bin", "old");
    tmp.makeDir("Dir");
    tmp.writeFile("Dir/inner", "inner");
    tmp.makeDir("ReadOnly");
    tmp.writeFile("ReadOnly/data.bin", "old");
    ASSERT_EQ(::chmod((tmp / "ReadOnly").c_str(), 0500), 0);
    // Snapshots every path under the folder plus the bytes of each regular file, sorted.
    const auto before = [&] {
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path())) {
            all.push_back(e.path().string());
            if (e.is_regular_file())
                all.push_back(TempDir::readFile(e.path().string()));
        }
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::vector<std::string> expected = before();
    LinuxFileSystem fs;
    const std::string target = tmp / GetParam().target;

    try {
        fs.writeFileAtomic(target, "new bytes");
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), target);
        EXPECT_FALSE(e.systemMessage().empty());
    }
    // An identical snapshot means nothing was created, changed or left behind, inside ReadOnly
    // too.
    EXPECT_EQ(before(), expected);
}

INSTANTIATE_TEST_SUITE_P(LinuxFileSystem, FailedWriteTest,
                         ::testing::Values(FailedWriteCase{"FolderMissing", "Missing/data.bin", false},
                                           FailedWriteCase{"TargetIsAFolder", "Dir", false},
                                           FailedWriteCase{"TargetNamesAFolder", "Dir/", false},
                                           FailedWriteCase{"ReadOnlyFolder", "ReadOnly/data.bin", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A write that fails half-way (the file size limit stops it, even for root) must not reach the
// target. It runs in a child process so that the limit does not stay in force.
TEST(LinuxFileSystemDeathTest, WriteFileAtomicFailingHalfWayKeepsTheOldFile)
{
    const TempDir tmp;
    const std::string target = tmp.writeFile("data.bin", "old");
    LinuxFileSystem fs;

    // SIGXFSZ is ignored so the over-limit write fails with EFBIG instead of killing the child;
    // exit 0 only if FileError names the target with that message, 2 for another error, 1 if
    // nothing was thrown.
    EXPECT_EXIT(
        {
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
            int code = 1;
            try {
                fs.writeFileAtomic(target, std::string(65536, 'n'));
            } catch (const FileError& e) {
                code = e.path() == target && e.systemMessage() == std::strerror(EFBIG) ? 0 : 2;
            }
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    // The old bytes survive and no temporary file remains.
    EXPECT_EQ(TempDir::readFile(target), "old");
    EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"data.bin"});
}

// ---------------------------------------------------------------------------------------------
// Names from the tool's code page

TEST(LinuxFileSystem, FileNameFromAnsiConvertsGbkToUtf8)
{
    // Valid GBK is converted, ASCII passes as is, and input that is not valid GBK or is cut
    // mid-character comes back unchanged rather than partly converted.
    const std::pair<std::string, std::string> cases[] = {
        // 记事本
        {"\xBC\xC7\xCA\xC2\xB1\xBE", "\xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC"},
        // Web文件夹
        {"\x57\x65\x62\xCE\xC4\xBC\xFE\xBC\xD0", "Web\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9"},
        // 类型B
        {"\xC0\xE0\xD0\xCD\x42",
         "\xE7\xB1\xBB\xE5\x9E\x8B"
         "B"},
        {"Plain name (1).txt", "Plain name (1).txt"},
        {"", ""},
        // Not GBK: kept as it is.
        {"ab\xFF\xFF", "ab\xFF\xFF"},
        {"\xBC\xC7\xCA", "\xBC\xC7\xCA"},  // cut in the middle of a character
    };
    const LinuxFileSystem fs;
    for (const auto& [gbk, utf8] : cases)
        EXPECT_EQ(fs.fileNameFromAnsi(gbk), utf8) << gbk;
}

}  // namespace
}  // namespace cm::platform
