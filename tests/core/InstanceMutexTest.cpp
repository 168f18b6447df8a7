/*
 * Tests the single-instance lock from createInstanceMutex and the XDG folder lookups that place
 * configuration and runtime files. The lock tests check ownership within one process, between two
 * forked processes released at the same moment, after the owner is killed, and refusal of folders
 * or lock files another user could reach. File checks go through infoOf, which uses lstat, so a
 * link is never mistaken for what it points to. The XDG tests set HOME, XDG_CONFIG_HOME,
 * XDG_CACHE_HOME and XDG_RUNTIME_DIR through ScopedEnvironment, which puts each variable it
 * touched back when destroyed.
 */
#include "platform/FileError.h"
#include "platform/InstanceMutex.h"
#include "platform/linux/XdgPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cm::platform {

namespace {

using test::TempDir;

// The lock name shared by the tests; a different name must lock independently.
constexpr const char* kName = "cindermoor.lock";

/// Waits for a child and returns its exit code, or -1 when it did not exit normally.
int exitCodeOf(pid_t pid)
{
    int status = 0;
    // waitpid blocks until this child ends; any other return, including -1 on error, is reported
    // as -1.
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // A child ended by a signal such as SIGKILL is not WIFEXITED and so gives -1, which
    // OwnerKilledWithSigkillFreesIt expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// lstat's view, so that a link to a good folder does not pass for one.
struct FileInfo {
    bool isDirectory = false;
    // True when the entry's owner uid equals this process's real uid.
    bool ours = false;
    // Permission bits only, 07777, so setuid, setgid and sticky bits are compared too.
    mode_t permissions = 0;
};

// nullopt when lstat fails, for example when the path does not exist.
std::optional<FileInfo> infoOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileInfo{S_ISDIR(info.st_mode), info.st_uid == ::getuid(), info.st_mode & 07777};
}

// Entries come in directory order, unsorted.
std::vector<std::string> namesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Requires a real directory, not a link, owned by this user with mode exactly 0700.
void expectPrivateFolder(const std::string& path)
{
    const std::optional<FileInfo> info = infoOf(path);
    // A fatal assertion in a void helper returns only from the helper, so the caller's test goes
    // on.
    ASSERT_TRUE(info) << path;
    EXPECT_TRUE(info->isDirectory) << path;
    EXPECT_TRUE(info->ours) << path;
    EXPECT_EQ(info->permissions, 0700u) << path;
}

// ---------------------------------------------------------------------------------------------
// Instance mutex

TEST(InstanceMutex, OneOwnerPerNameUntilTheOwnerGoes)
{
    const TempDir tmp;
    // The folder is not created beforehand; createInstanceMutex must make it.
    const std::string folder = tmp / "run";

    // The first request on a fresh name owns it.
    auto first = createInstanceMutex(folder, kName);
    EXPECT_FALSE(first->alreadyExists());
    expectPrivateFolder(folder);
    // flock belongs to the open file, so a second open in this process conflicts as well.
    auto second = createInstanceMutex(folder, kName);
    EXPECT_TRUE(second->alreadyExists());
    // A different file name in the same folder is a separate lock.
    EXPECT_FALSE(createInstanceMutex(folder, "other.lock")->alreadyExists());

    // Dropping the loser must leave first's lock in place; only dropping first frees the name.
    second.reset();
    EXPECT_TRUE(createInstanceMutex(folder, kName)->alreadyExists()) << "a loser freed the mutex";
    first.reset();
    EXPECT_FALSE(createInstanceMutex(folder, kName)->alreadyExists());
}

// Two forked children ask for the lock at the same moment and must split it one owner, one loser.
TEST(InstanceMutex, ExactlyOneOfTwoProcessesStartedTogetherOwnsIt)
{
    constexpr int kOwner = 10;
    constexpr int kNotOwner = 20;
    const TempDir tmp;
    const std::string folder = tmp / "run";

    // Twenty rounds give the race several chances to produce two owners.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // start releases both children at once by reaching end of file, created collects one byte
        // from each child after it has asked, and release keeps each child holding its lock until
        // the parent is done.
        int start[2], created[2], release[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(created), 0);
        ASSERT_EQ(::pipe(release), 0);
        pid_t children[2];
        for (pid_t& child : children) {
            child = ::fork();
            ASSERT_GE(child, 0);
            // Child side: it closes the ends it does not use, so the parent's later closes are the
            // last and end-of-file arrives.
            if (child == 0) {
                // Both block here until the parent closes the pipe's writing end.
                ::close(start[1]);
                ::close(created[0]);
                ::close(release[1]);
                char byte = 0;
                // read returns 0 at end of file once every writing end is closed; only EINTR is
                // retried.
                while (::read(start[0], &byte, 1) < 0 && errno == EINTR) {}
                const auto mutex = createInstanceMutex(folder, kName);
                // The exit code carries the result, since a forked child cannot report through the
                // parent's test framework.
                const int code = mutex->alreadyExists() ? kNotOwner : kOwner;
                // Each keeps what it got until both have asked, however far apart they ran.
                while (::write(created[1], "x", 1) < 0 && errno == EINTR) {}
                // Blocks until the parent closes release[1], so the first child cannot free the
                // lock before the second has asked.
                while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {}
                ::_exit(code);
            }
        }
        ::close(start[0]);
        ::close(start[1]);
        ::close(created[1]);
        ::close(release[0]);
        char reports[2];
        std::size_t reported = 0;
        // Reads until two bytes have arrived; got == 0 means every writer is gone, e.g. a child
        // died before reporting, and ends the loop short.
        for (ssize_t got = 1; reported < sizeof reports && got != 0;) {
            got = ::read(created[0], reports + reported, sizeof reports - reported);
            if (got > 0)
                reported += static_cast<std::size_t>(got);
            else if (got < 0 && errno != EINTR)
                break;
        }
        ::close(created[0]);
        ::close(release[1]);
        // Closing release[1] first lets the children exit, so the waits below do not hang.
        EXPECT_EQ(reported, sizeof reports) << "both asked for the mutex";

        // Counts children per exit code; a -1 entry would mean a child ended abnormally.
        std::map<int, int> codes;
        for (const pid_t child : children)
            ++codes[exitCodeOf(child)];
        EXPECT_EQ(codes, (std::map<int, int>{{kOwner, 1}, {kNotOwner, 1}}));
    }
}

// A lock held by a process killed with SIGKILL, which runs no cleanup, must still become free.
TEST(InstanceMutex, OwnerKilledWithSigkillFreesIt)
{
    const TempDir tmp;
    const std::string folder = tmp / "run";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports 'y' if it owns the lock, then pauses so the lock is held until it is
        // killed.
        const auto mutex = createInstanceMutex(folder, kName);
        const char report = mutex->alreadyExists() ? 'n' : 'y';
        if (::write(ready[1], &report, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char report = 0;
    // Blocks until the child has made its request, so the checks below never run before the child
    // holds the lock.
    ASSERT_EQ(::read(ready[0], &report, 1), 1);
    ::close(ready[0]);

    EXPECT_EQ(report, 'y');
    // While the child lives, the parent's request must lose.
    EXPECT_TRUE(createInstanceMutex(folder, kName)->alreadyExists());
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    EXPECT_EQ(exitCodeOf(child), -1);
    // The child was reaped just above, so its descriptors are gone and the name must be free
    // again.
    EXPECT_FALSE(createInstanceMutex(folder, kName)->alreadyExists());
}

// Each setup plants something another user could reach or swap; createInstanceMutex must throw
// FileError and leave the planted thing as it was.
TEST(InstanceMutex, APlaceAnotherUserCouldReachIsRefusedWithAMessage)
{
    enum class Setup {
        FolderBelowAFile,
        FolderIsAFile,
        NameIsAFolder,
        OpenFolder,
        LinkToPrivateFolder,
        ForeignFolder,
        ForeignLockFile,
        LockFileIsALink
    };
    struct Case {
        const char* what;
        Setup setup;
        // Set for setups that chown to another uid.
        bool needsRoot;
    };
    const Case cases[] = {
        {"folder below a regular file", Setup::FolderBelowAFile, false},
        {"folder is a regular file", Setup::FolderIsAFile, false},
        {"name is a folder", Setup::NameIsAFolder, false},
        {"folder others may enter", Setup::OpenFolder, false},
        {"link to a private folder", Setup::LinkToPrivateFolder, false},
        {"folder of another user", Setup::ForeignFolder, true},
        {"lock file of another user", Setup::ForeignLockFile, true},
        {"lock file is a link", Setup::LockFileIsALink, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0)
            continue;  // only root can give a folder away
        const TempDir tmp;
        std::string folder = tmp / "run";
        // A private 0700 folder used as a link target, so a link is refused even though its
        // destination would pass the checks.
        const std::string target = tmp.makeDir("target");
        ASSERT_EQ(::chmod(target.c_str(), 0700), 0);
        switch (c.setup) {
        case Setup::FolderBelowAFile:
            tmp.writeFile("file", "");
            // The parent is a regular file, so the folder can neither exist nor be created.
            folder = tmp / "file/run";
            break;
        case Setup::FolderIsAFile:
            tmp.writeFile("run", "");
            break;
        case Setup::NameIsAFolder:
            // Creates run as well as a directory where the lock file should be.
            tmp.makeDir(std::string("run/") + kName);
            ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
            break;
        case Setup::OpenFolder:
            tmp.makeDir("run");
            // 0755 lets other users enter, which must be refused rather than tightened.
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
            break;
        case Setup::LinkToPrivateFolder:
            ASSERT_EQ(::symlink(target.c_str(), folder.c_str()), 0);
            break;
        case Setup::ForeignFolder:
            tmp.makeDir("run");
            ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
            // Hands the folder to a different uid and gid.
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            break;
        case Setup::ForeignLockFile:
            tmp.makeDir("run");
            ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
            tmp.writeFile(std::string("run/") + kName, "");
            ASSERT_EQ(::chown((folder + "/" + kName).c_str(), 65534, 65534), 0);
            break;
        case Setup::LockFileIsALink:
            tmp.makeDir("run");
            ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
            // A link at the lock name pointing to a file that does not exist inside the private
            // target.
            ASSERT_EQ(::symlink((target + "/lock").c_str(), (folder + "/" + kName).c_str()), 0);
            break;
        }
        // The lstat snapshot before and after must match: a refused call neither creates nor
        // removes the folder, and e.g. the 0755 folder must not be tightened to 0700.
        const std::optional<FileInfo> before = infoOf(folder);
        EXPECT_THROW(createInstanceMutex(folder, kName), FileError);
        const std::optional<FileInfo> after = infoOf(folder);
        EXPECT_EQ(before.has_value(), after.has_value());
        if (before && after) {
            EXPECT_EQ(after->permissions, before->permissions) << "the planted thing was changed";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// XDG folders

/// Sets variables for one test and puts the old values back afterwards.
class ScopedEnvironment final {
public:
    ScopedEnvironment() = default;
    // Restores each touched variable to its value from before the first set: setenv for those that
    // had one, unsetenv for those that were unset.
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Copying is deleted so two objects cannot each restore the same variables.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // A nullopt value unsets the variable.
    void set(const std::string& name, const std::optional<std::string>& value)
    {
        // Only the first set of a name records the prior value, so later sets in a loop do not
        // replace the original with a test value.
        if (m_saved.find(name) == m_saved.end()) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    // nullopt marks a variable that was unset before the first set.
    std::map<std::string, std::optional<std::string>> m_saved;
};

std::string homeFromPasswd()
{
    // Reads the password database entry for the real uid, the source used when HOME is unset.
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? entry->pw_dir : "";
}

TEST(XdgPaths, ConfigHomeFollowsTheVariableOrTheHomeFolder)
{
    const TempDir tmp;
    const std::string home = tmp / "home";
    const std::string config = tmp / "config";
    struct Case {
        const char* what;
        std::optional<std::string> xdgConfigHome;
        std::optional<std::string> home;
        std::string expected;
    };
    // Worked cases: config + "/" must come back without the slash; a relative or empty
    // XDG_CONFIG_HOME is ignored in favour of HOME plus "/.config"; with HOME unset too, the
    // password database's home is used.
    const Case cases[] = {
        {"absolute variable", config, home, config},
        {"trailing separator dropped", config + "/", home, config},
        {"relative variable ignored", "config", home, home + "/.config"},
        {"empty variable ignored", "", home, home + "/.config"},
        {"variable unset", std::nullopt, home, home + "/.config"},
        {"home with trailing separator", std::nullopt, home + "/", home + "/.config"},
        {"home unset", std::nullopt, std::nullopt, homeFromPasswd() + "/.config"},
    };
    // Both variables are set in every case, so no case inherits the previous one's values, and the
    // originals come back when the test ends.
    ScopedEnvironment environment;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment.set("XDG_CONFIG_HOME", c.xdgConfigHome);
        environment.set("HOME", c.home);
        EXPECT_EQ(xdgConfigHome(), c.expected);
    }
}

TEST(XdgPaths, RuntimeDirIsThePrivateVariableOrOneFixedPrivateFolder)
{
    const TempDir tmp;
    const std::string cache = tmp.makeDir("cache");
    // The fixed fallback under XDG_CACHE_HOME, expected whenever XDG_RUNTIME_DIR is unusable.
    const std::string fallback = cache + "/cindermoor";
    const std::string open = tmp.makeDir("open");
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    const std::string readOnly = tmp.makeDir("readonly");
    // 0500 can be entered but not written, so it is refused.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0500), 0);
    const std::string runtime = tmp.makeDir("runtime");
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::optional<std::string> xdgRuntimeDir;
        std::string expected;
    };
    const Case cases[] = {
        {"private variable", runtime, runtime},
        {"private variable with a slash", runtime + "/", runtime},
        {"relative variable ignored", "run", fallback},
        {"empty variable ignored", "", fallback},
        {"variable unset", std::nullopt, fallback},
        {"folder others may enter", open, fallback},
        {"folder this user cannot write", readOnly, fallback},
        {"missing folder", tmp / "missing", fallback},
    };
    ScopedEnvironment environment;
    // Set once to the temporary cache, so the fallback never touches the user's real cache folder.
    environment.set("XDG_CACHE_HOME", cache);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment.set("XDG_RUNTIME_DIR", c.xdgRuntimeDir);
        EXPECT_EQ(xdgRuntimeDir(), c.expected);
        // Every result, the fallback included, must exist as a private folder afterwards, so the
        // fallback is created when missing.
        expectPrivateFolder(c.expected);
    }
    EXPECT_EQ(namesOf(cache), std::vector<std::string>{"cindermoor"}) << "one fixed folder, never a fresh one";
}

}  // namespace
}  // namespace cm::platform
