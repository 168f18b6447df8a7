// The session lock as the desktop drives it: real signals on a private session bus (run under
// dbus-run-session), from a stand-in logind on a private system bus started here, and from a
// stand-in xscreensaver-command first on PATH.

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QtCore/qtestsupport_core.h>

#include "app/SessionLock.h"
#include "platform/linux/LinuxFileSystem.h"
#include "store/DataPaths.h"
#include "store/DirListFile.h"
#include "store/Messages.h"
#include "support/Poll.h"
#include "support/RecordingNotifier.h"
#include "store/ListOwner.h"
#include "support/TempDir.h"
#include "ui/session/LogindDelay.h"
#include "ui/session/SessionWatcher.h"
#include "ui/session/XScreenSaverWatch.h"

namespace cm {
namespace {

using test::TempDir;

// Forks and runs a program found through PATH, returning the child's pid to the parent, or -1 when
// the fork fails. The child goes into the working folder first when one is given, so the program
// starts with that folder as its current directory.
pid_t spawn(const std::vector<std::string>& args, const std::string& workingFolder = "")
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit code 126 marks a failed chdir, so it can be told apart from 127, a program that
        // could not be started.
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
            ::_exit(126);
        // The pointers point into the child's copy of args, which stays valid up to the exec. The
        // const_cast is needed only because execvp takes non-const pointers.
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execvp needs the argument list to end with a null pointer.
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// Sends SIGTERM and reaps the child, so that no zombie is left behind.
void stop(pid_t& child)
{
    // A pid of zero or less is never signalled, because kill with 0 or -1 would reach the whole
    // process group or every process. This covers a failed fork and a child already stopped.
    if (child <= 0)
        return;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    // Resetting the pid makes a second call a no-op, so TearDown can run between cases and again
    // at the end.
    child = -1;
}

/// Keeps the events flowing while it waits for a condition, up to 5 s unless told.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    // qWaitFor keeps processing Qt events while it polls. Queued watcher calls therefore run
    // during the wait. It returns false if the limit passes first.
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Output is thrown away. The result is true only for a zero status from std::system, that is, a
// shell that ran the command and exited with 0.
bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/// Runs what is queued now, once: the watcher hands every event on through a queued call.
void oneTurn()
{
    // The second sendPostedEvents delivers events that were posted while the first two steps ran.
    // An event handled by the watcher can queue a call, and that call also gets its one turn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

/// What a command printed.
std::string output(const std::string& command)
{
    // If popen fails, the result is empty, and callers read this as "nothing printed".
    std::string text;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char chunk[4096];
        // Reads until fread returns 0, at end of output or on error.
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            text.append(chunk, got);
        ::pclose(pipe);
    }
    return text;
}

/// Whether the system bus holds a match rule for a session's PropertiesChanged, the last of the
/// rules the watcher adds once it knows its session.
bool sessionRulesAdded()
{
    // The Debug.Stats interface exists only on a bus built with statistics. Without it the output
    // is empty and the check never passes.
    const std::string rules
        = output("dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus"
                 " org.freedesktop.DBus.Debug.Stats.GetAllMatchRules");
    // Each newline-terminated line of the reply is checked for both the signal name and a session
    // object path.
    std::size_t at = 0;
    for (std::size_t end; (end = rules.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string_view line(rules.data() + at, end - at);
        if (line.find("PropertiesChanged") != std::string_view::npos
            && line.find("/org/freedesktop/login1/session/") != std::string_view::npos)
            return true;
    }
    return false;
}

/// Qt's warnings, kept (and passed on) to look for QProcess's complaint about a running child.
std::mutex g_warningsMutex;
// Filled by keepWarning, which may be called from any thread that logs, hence the mutex.
std::vector<std::string> g_warnings;
// The handler that was installed before keepWarning, so warnings still reach their usual output.
QtMessageHandler g_passOn = nullptr;

void keepWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only warnings are kept, because the complaint being looked for is logged at warning level.
    if (type == QtWarningMsg) {
        const std::lock_guard<std::mutex> guard(g_warningsMutex);
        g_warnings.push_back(text.toStdString());
    }
    if (g_passOn)
        g_passOn(type, context, text);
}

std::size_t processWarnings()
{
    const std::lock_guard<std::mutex> guard(g_warningsMutex);
    std::size_t found = 0;
    // Counts every kept warning that mentions QProcess. Both fixtures expect none, so a child
    // still running when its process object goes counts as a failure.
    for (const std::string& warning : g_warnings)
        found += warning.find("QProcess") != std::string::npos;
    return found;
}

/// The stand-in xscreensaver-command first on PATH while this lives, and the files it is driven
/// through (see fake_xscreensaver_command.sh).
class FakeXScreenSaver {
public:
    // The original PATH is saved before the constructor body changes it. m_bin and m_state are
    // already created there, because they are declared after m_path.
    FakeXScreenSaver()
        : m_path(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        std::filesystem::create_symlink(STAND_IN_XSCREENSAVER, m_bin / "xscreensaver-command");
        ::setenv("PATH", (m_bin.path() + ":" + m_path).c_str(), 1);
        ::setenv("FAKE_XSS", m_state.path().c_str(), 1);
    }
    // Restores PATH and drops FAKE_XSS. The temporary folders are removed after this body runs.
    ~FakeXScreenSaver()
    {
        ::setenv("PATH", m_path.c_str(), 1);
        ::unsetenv("FAKE_XSS");
    }
    // A copy would restore PATH and unset FAKE_XSS when it was destroyed, while the original still
    // depended on them.
    FakeXScreenSaver(const FakeXScreenSaver&) = delete;
    FakeXScreenSaver& operator=(const FakeXScreenSaver&) = delete;

    /// Forgets what the last children were told and did.
    void reset()
    {
        // A file that is already missing is no error, so reset can run when nothing was written.
        for (const char* name : {"starts", "fail", "say", "unblank"})
            std::filesystem::remove(m_state / name);
    }
    void failFirst(int starts) { m_state.writeFile("fail", std::to_string(starts) + "\n"); }
    /// Whole, or a child could read half of it.
    void say(const std::string& lines)
    {
        // Written under another name and then renamed over "say". A rename within one folder
        // replaces the file atomically, so a child reads either the old lines or all of the new
        // ones.
        m_state.writeFile("say.part", lines);
        std::filesystem::rename(m_state / "say.part", m_state / "say");
    }
    // An empty file: only its presence matters.
    void unblank() { m_state.writeFile("unblank", ""); }
    struct Start {
        pid_t pid;
        std::int64_t nanoseconds;
    };
    std::vector<Start> starts() const
    {
        // Reads pid and time pairs until extraction fails. A missing log gives an empty list.
        std::istringstream in(readAll(m_state / "starts"));
        std::vector<Start> started;
        for (Start start{}; in >> start.pid >> start.nanoseconds;)
            started.push_back(start);
        return started;
    }
    /// Every child started is gone, reaped too.
    bool allEnded() const
    {
        // kill with signal 0 still succeeds for a zombie, so only ESRCH shows a child that has
        // ended and been reaped. Any other error, such as EPERM, counts as not ended.
        for (const Start& start : starts())
            if (::kill(start.pid, 0) == 0 || errno != ESRCH)
                return false;
        return true;
    }
    /// Kills the running child as if xscreensaver-command had died.
    bool killLast()
    {
        // Waits for the first start, so that a call made before any child has started does not
        // fail. The latest child is the one killed.
        if (!eventually([&] { return !starts().empty(); }))
            return false;
        return ::kill(starts().back().pid, SIGKILL) == 0;
    }

private:
    std::string m_path;
    TempDir m_bin;
    TempDir m_state;
};

/// The private system bus and the stand-in logind, shared by every test.
class Buses {
public:
    bool start()
    {
        const std::string config = m_dir.writeFile("system.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" + (m_dir / "system_bus_socket") + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)");
        m_daemon = spawn({"dbus-daemon", "--nofork", "--config-file=" + config});
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (m_dir / "system_bus_socket")).c_str(), 1);
        m_logind = spawn({"/usr/bin/python3", STAND_IN_LOGIND, log()});
        return test::PollUntil([&] { return readAll(log()).find("ready\n") != std::string::npos; });
    }
    ~Buses()
    {
        stop(m_logind);
        stop(m_daemon);
    }
    std::string log() const { return m_dir / "logind.log"; }

private:
    TempDir m_dir;
    pid_t m_daemon = -1;
    pid_t m_logind = -1;
};

// Set by main only after both buses have started. SetUp skips every test when it is null.
Buses* g_buses = nullptr;

bool emitLogind(const std::string& name, bool starting)
{
    return run(
        "dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 test.Control.Emit"
        " string:"
        + name + " boolean:" + (starting ? "true" : "false"));
}

bool emitSession(const std::string& session, const std::string& name)
{
    return run("dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1"
               " test.Control.EmitSession string:"
               + session + " string:" + name);
}

/// From the interface's own path unless another is given.
bool emitScreenSaver(const std::string& interface, bool active, std::string path = "")
{
    // The default path follows the interface name, with each dot turned into a slash:
    // "org.gnome.ScreenSaver" gives "/org/gnome/ScreenSaver".
    if (path.empty()) {
        path = "/" + interface;
        for (char& c : path)
            if (c == '.')
                c = '/';
    }
    // A signal has no reply, so true means only that dbus-send exited with 0, not that the watcher
    // has seen it.
    return run("dbus-send --session --type=signal " + path + " "
               + interface + ".ActiveChanged boolean:" + (active ? "true" : "false"));
}

constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

/// A session's PropertiesChanged with one boolean (none where name is empty) and the
/// comma-separated invalidated names.
bool emitProperties(const std::string& session, const std::string& name, bool value,
                    const std::string& interface = kSessionInterface, const std::string& invalidated = "")
{
    return run("dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1"
               " test.Control.EmitProperties string:"
               + session + " string:" + interface + " string:" + name + " boolean:" + (value ? "true" : "false")
               + " string:" + invalidated);
}

/// A tool folder with listed open folders, and the session lock and its watcher on top.
class SessionBusTest : public ::testing::Test {
protected:
    // logStart remembers the log's length, so logindLog and count see only what was logged during
    // this test.
    void SetUp() override
    {
        if (!g_buses)
            GTEST_SKIP() << "no private buses";
        app.makeDir("Image");
        logStart = readAll(g_buses->log()).size();
    }
    void TearDown() override
    {
        // The watcher goes before the lock it refers to. The folder-holding child is stopped next.
        // Only then is each xscreensaver child checked for having ended and for having left no
        // QProcess warning.
        watcher.reset();
        lock.reset();
        stop(holder);
        EXPECT_TRUE(xscreensaver.allEnded()) << "the watch's child goes with the watcher";
        EXPECT_EQ(processWarnings(), 0u);
        xscreensaver.reset();
    }

    std::string folder(const std::string& name)
    {
        // Each folder gets a file, so that a lock has content to protect.
        const std::string path = app.makeDir(name);
        app.writeFile(name + "/file.txt", name);
        return path;
    }
    void list(const std::vector<std::string>& paths)
    {
        // Every path is listed as open and without a disguise name. An ASSERT here returns from
        // this helper only.
        store::DirList rows;
        for (const std::string& path : paths)
            ASSERT_TRUE(store::AddDir(ctx, rows, path, store::kStateDecrypted, ""));
        store::SaveDirList(ctx, rows, store::ItemFilePath(app.path()));
    }
    std::vector<std::string> storedStates()
    {
        store::DirList rows;
        // Reads the list back from the file, so the checks see what was saved, not what the owner
        // holds in memory.
        store::LoadDirList(ctx, rows, store::ItemFilePath(app.path()), store::kSubItemCount);
        std::vector<std::string> states;
        for (const store::DirEntry& row : rows)
            states.emplace_back(row.stateWord());
        return states;
    }
    bool allLocked()
    {
        // Also true for an empty list.
        for (const std::string& state : storedStates())
            if (state != store::kStateEncrypted)
                return false;
        return true;
    }
    /// What the stand-in logged since this test began.
    std::string logindLog() const { return readAll(g_buses->log()).substr(logStart); }
    std::size_t count(const std::string& line) const
    {
        const std::string log = logindLog();
        std::size_t found = 0;
        // Counts occurrences of the text followed by a newline. A longer line ending in that text
        // would also count.
        for (auto at = log.find(line + "\n"); at != std::string::npos; at = log.find(line + "\n", at + 1))
            ++found;
        return found;
    }
    // Takes minus releases. For example, one Inhibit line and one "released" line give 0.
    std::size_t held() const { return count(kInhibit) - count("released"); }

    void startWatching(bool enabled = true)
    {
        // The lock-all callback counts its calls in lockAlls and locks every listed folder through
        // the fixture's owner. Failures go to the collector the lock passes in, and the user
        // notifier records what is shown.
        lock = std::make_unique<app::SessionLock>(
            enabled,
            [this](store::UserNotifier& collector) {
                ++lockAlls;
                app::LockAllListed(owner, collector, app.path());
            },
            user, delay);
        // Built after the lock, because it keeps a reference to it. start() begins listening.
        watcher = std::make_unique<ui::SessionWatcher>(*lock, delay);
        watcher->start();
    }
    /// Ready for every signal: the inhibitor held and this session's object found.
    void startAndWait()
    {
        startWatching();
        ASSERT_TRUE(eventually([&] { return held() == 1 && delay.held(); })) << logindLog();
        // The session object is looked up after the inhibitor is taken.
        ASSERT_TRUE(eventually([&] { return logindLog().find("GetSession") != std::string::npos; }));
        // The match rules for the session's signals are added after the reply.
        ASSERT_TRUE(eventually(sessionRulesAdded)) << "the bus keeps match-rule statistics";
    }

    static constexpr const char* kInhibit = "Inhibit sleep:shutdown|Cindermoor|Locking protected folders|delay";
    // Declared before owner, whose list path is built from it.
    TempDir app;
    platform::LinuxFileSystem fs;
    // Receives the store's own messages. user records what the session lock shows the person.
    test::RecordingNotifier quiet;
    store::StoreContext ctx{fs, quiet};
    test::RecordingNotifier user;
    store::ListOwner owner{fs, quiet, store::kDefaultLineKey, store::ItemFilePath(app.path())};
    // Shared by the lock and the watcher.
    ui::LogindDelay delay;
    std::unique_ptr<app::SessionLock> lock;
    std::unique_ptr<ui::SessionWatcher> watcher;
    // A process keeping a folder in use, or -1. stop() ends it in TearDown.
    pid_t holder = -1;
    std::size_t logStart = 0;
    // Incremented by each lock-all the session lock runs.
    int lockAlls = 0;
    // Declared last so it is destroyed first, before the watcher and lock. By then TearDown has
    // already ended their children.
    FakeXScreenSaver xscreensaver;
};

TEST_F(SessionBusTest, EverySessionSignalLocksEveryListedFolderAndSavesTheList)
{
    ::setenv("XDG_SESSION_ID", "7", 1);
    // Each case sends one kind of lock signal. Every listed folder must then be locked, renamed,
    // saved and reported to no one.
    const struct {
        const char* name;
        std::function<bool()> send;
    } cases[] = {
        {"freedesktop screen saver", [] { return emitScreenSaver("org.freedesktop.ScreenSaver", true); }},
        {"KDE screen saver at /ScreenSaver",
         [] { return emitScreenSaver("org.freedesktop.ScreenSaver", true, "/ScreenSaver"); }},
        {"GNOME screen saver", [] { return emitScreenSaver("org.gnome.ScreenSaver", true); }},
        {"MATE screen saver", [] { return emitScreenSaver("org.mate.ScreenSaver", true); }},
        {"Cinnamon screen saver", [] { return emitScreenSaver("org.cinnamon.ScreenSaver", true); }},
        {"Xfce screen saver", [] { return emitScreenSaver("org.xfce.ScreenSaver", true); }},
        {"xscreensaver LOCK",
         [this] {
             // A BLANK comes first: only the LOCK after it should lock.
             xscreensaver.say("BLANK Sun Dec 13 19:00:00 2026\nLOCK Sun Dec 13 19:00:00 2026\n");
             return true;
         }},
        {"xscreensaver LOCK once its watch is back",
         [this] {
             // Ends the running watch child as if it had died. The LOCK is then read by its
             // replacement, which must start within 10 s.
             if (!xscreensaver.killLast())
                 return false;
             xscreensaver.say("LOCK Sun Dec 13 19:00:00 2026\n");
             return eventually([&] { return xscreensaver.starts().size() == 2; }, std::chrono::seconds(10));
         }},
        {"logind Lock of this session", [] { return emitSession("_37", "Lock"); }},
        {"logind LockedHint of this session", [] { return emitProperties("_37", "LockedHint", true); }},
        {"this session no longer Active (display manager's lock)",
         [] { return emitProperties("_37", "Active", false); }},
        {"PrepareForSleep", [] { return emitLogind("PrepareForSleep", true); }},
        {"PrepareForShutdown", [] { return emitLogind("PrepareForShutdown", true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a clean state. The fixture's own TearDown still runs once after
        // the last case.
        TearDown();
        std::filesystem::remove_all(app / "Image");
        app.makeDir("Image");
        // Folder names carry the case name, so no two cases share paths.
        const std::string a = folder(std::string(c.name) + " A"), b = folder(std::string(c.name) + " B");
        list({a, b});
        startAndWait();
        ASSERT_TRUE(c.send());
        EXPECT_TRUE(eventually([&] { return allLocked(); })) << testing::PrintToString(storedStates());
        // A locked folder has been renamed with two dots added.
        EXPECT_TRUE(fs.directoryExists(a + "..") && fs.directoryExists(b + ".."));
        EXPECT_TRUE(user.messages.empty());
    }
    ::unsetenv("XDG_SESSION_ID");
}

TEST_F(SessionBusTest, TheDelayInhibitorIsReleasedOnceLockedAndTakenAgainAfterResume)
{
    list({folder("A")});
    startAndWait();
    // Exactly one inhibitor is taken at start.
    EXPECT_EQ(count(kInhibit), 1u) << logindLog();

    ASSERT_TRUE(emitLogind("PrepareForSleep", true));
    // On PrepareForSleep the lock runs and the inhibitor is let go.
    ASSERT_TRUE(eventually([&] { return held() == 0; })) << logindLog();
    // Checked after the release: the folders were already locked when logind was let go.
    EXPECT_TRUE(allLocked()) << "the lock was done before logind was let go";

    ASSERT_TRUE(emitLogind("PrepareForSleep", false));
    // Resuming takes a second inhibitor. Shutdown repeats the cycle, making three in all.
    EXPECT_TRUE(eventually([&] { return count(kInhibit) == 2 && held() == 1; })) << logindLog();

    ASSERT_TRUE(emitLogind("PrepareForShutdown", true));
    EXPECT_TRUE(eventually([&] { return held() == 0; })) << logindLog();
    ASSERT_TRUE(emitLogind("PrepareForShutdown", false));
    EXPECT_TRUE(eventually([&] { return count(kInhibit) == 3 && held() == 1; })) << logindLog();
}

TEST_F(SessionBusTest, ASessionWithoutItsIdIsFoundByTheProcess)
{
    ::unsetenv("XDG_SESSION_ID");
    list({folder("A")});
    startAndWait();
    // Without XDG_SESSION_ID, the session is looked up by this process's pid.
    EXPECT_NE(logindLog().find("GetSessionByPID " + std::to_string(::getpid())), std::string::npos) << logindLog();
    // "bypid" is the session that lookup answered with.
    ASSERT_TRUE(emitSession("bypid", "Lock"));
    EXPECT_TRUE(eventually([&] { return allLocked(); }));
}

TEST_F(SessionBusTest, WithTheSettingOffNoSignalLocksAndNoInhibitorIsTaken)
{
    const std::string open = folder("Open");
    list({open});
    // The setting is off: this lock must neither lock nor take an inhibitor.
    startWatching(false);

    // A second tool folder with the setting on sees the same signals: once it has locked, the
    // first has had its chance to.
    TempDir other;
    other.makeDir("Image");
    const std::string witness = other.makeDir("W");
    store::DirList rows;
    ASSERT_TRUE(store::AddDir(ctx, rows, witness, store::kStateDecrypted, ""));
    store::SaveDirList(ctx, rows, store::ItemFilePath(other.path()));
    int locks = 0;
    // The second lock's own owner, list and delay, so the two do not share state.
    store::ListOwner otherOwner(fs, user, store::kDefaultLineKey, store::ItemFilePath(other.path()));
    ui::LogindDelay otherDelay;
    app::SessionLock on(
        true,
        [&](store::UserNotifier& collector) {
            ++locks;
            app::LockAllListed(otherOwner, collector, other.path());
        },
        user, otherDelay);
    ui::SessionWatcher onWatcher(on, otherDelay);
    onWatcher.start();
    ASSERT_TRUE(eventually([&] { return otherDelay.held(); }));

    ASSERT_TRUE(emitScreenSaver("org.freedesktop.ScreenSaver", true));
    ASSERT_TRUE(emitLogind("PrepareForSleep", true));
    ASSERT_TRUE(emitLogind("PrepareForShutdown", true));
    // One lock-all per signal sent: by now the first lock has seen all three.
    ASSERT_TRUE(eventually([&] { return locks == 3; }));

    // The first tool folder's only row is still open, and the folder is still at its path.
    EXPECT_EQ(storedStates(), std::vector<std::string>{std::string(store::kStateDecrypted)});
    EXPECT_TRUE(fs.directoryExists(open));
    EXPECT_EQ(count(kInhibit), 1u) << "only the one with the setting on asked: " << logindLog();
    // The delay that belongs to the lock with the setting off was never held.
    EXPECT_FALSE(delay.held());
}

TEST_F(SessionBusTest, AFolderInUseIsNamedWithItsProgramOnceTheUserIsBack)
{
    ::setenv("XDG_SESSION_ID", "7", 1);
    // Showing or activating this window counts as the user being back in the two window cases.
    QWidget window;
    QWidget other;  // holds the focus while the main window waits behind it
    const struct {
        const char* name;
        std::function<bool()> away;
        std::function<bool()> back;
    } cases[] = {
        {"screen saver", [] { return emitScreenSaver("org.freedesktop.ScreenSaver", true); },
         [] { return emitScreenSaver("org.freedesktop.ScreenSaver", false); }},
        {"KDE screen saver at /ScreenSaver",
         [] { return emitScreenSaver("org.freedesktop.ScreenSaver", true, "/ScreenSaver"); },
         [] { return emitScreenSaver("org.freedesktop.ScreenSaver", false, "/ScreenSaver"); }},
        {"MATE screen saver", [] { return emitScreenSaver("org.mate.ScreenSaver", true); },
         [] { return emitScreenSaver("org.mate.ScreenSaver", false); }},
        {"Cinnamon screen saver", [] { return emitScreenSaver("org.cinnamon.ScreenSaver", true); },
         [] { return emitScreenSaver("org.cinnamon.ScreenSaver", false); }},
        {"Xfce screen saver", [] { return emitScreenSaver("org.xfce.ScreenSaver", true); },
         [] { return emitScreenSaver("org.xfce.ScreenSaver", false); }},
        {"xscreensaver UNBLANK",
         [&] {
             xscreensaver.say("LOCK Sun Dec 13 19:00:00 2026\n");
             return true;
         },
         [&] {
             xscreensaver.unblank();
             return true;
         }},
        {"logind Unlock", [] { return emitSession("_37", "Lock"); }, [] { return emitSession("_37", "Unlock"); }},
        {"logind LockedHint cleared", [] { return emitProperties("_37", "LockedHint", true); },
         [] { return emitProperties("_37", "LockedHint", false); }},
        {"this session Active again", [] { return emitProperties("_37", "Active", false); },
         [] { return emitProperties("_37", "Active", true); }},
        {"resume", [] { return emitLogind("PrepareForSleep", true); },
         [] { return emitLogind("PrepareForSleep", false); }},
        {"main window shown", [] { return emitLogind("PrepareForShutdown", true); },
         [&] {
             window.show();
             return true;
         }},
        {"main window raised",
         [&] {
             // The main window is shown but another one is active. Only the later activation of
             // the main window counts as back.
             window.show();
             other.show();
             other.activateWindow();
             return eventually([&] { return other.isActiveWindow(); })
                 && emitScreenSaver("org.gnome.ScreenSaver", true);
         },
         [&] {
             window.activateWindow();
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        window.hide();
        other.hide();
        user.messages.clear();
        std::filesystem::remove_all(app / "Image");
        app.makeDir("Image");
        const std::string free = folder(std::string(c.name) + " free");
        const std::string busy = folder(std::string(c.name) + " busy");
        list({free, busy});
        // The sleep process runs with the busy folder as its current directory, which keeps that
        // folder in use, so its lock fails.
        holder = spawn({"sleep", "60"}, busy);
        // comm reads "sleep" once the exec is done. The working folder was entered before the
        // exec.
        ASSERT_TRUE(eventually([&] { return readAll("/proc/" + std::to_string(holder) + "/comm") == "sleep\n"; }));
        startAndWait();
        // Lets the window's showing and activation count as the user being back.
        watcher->watchWindow(&window);

        ASSERT_TRUE(c.away());
        // The free folder renamed shows that the lock has run.
        ASSERT_TRUE(eventually([&] { return fs.directoryExists(free + ".."); }));
        oneTurn();  // a report queued with the lock would show now
        EXPECT_TRUE(user.messages.empty()) << "nothing is shown while the user is away";

        ASSERT_TRUE(c.back());
        // The failure report comes only after the user is back.
        ASSERT_TRUE(eventually([&] { return !user.messages.empty(); }));
        // The message is the lock-failed text, a carriage return, the folder, and then the program
        // holding it with its pid.
        EXPECT_EQ(user.messages,
                  std::vector<std::string>{std::string(store::messages::kLockFailed) + "\r" + busy
                                           + "  (in use by sleep, pid " + std::to_string(holder) + ")"});
        // In list order: the free folder is locked, and the busy one is still open.
        EXPECT_EQ(storedStates(), (std::vector<std::string>{"Encrypted", "Decrypted"}));
    }
    ::unsetenv("XDG_SESSION_ID");
}

TEST_F(SessionBusTest, OnlyALockLikeChangeOfThisSessionsPropertiesLocks)
{
    ::setenv("XDG_SESSION_ID", "7", 1);
    list({folder("A")});
    startAndWait();
    const struct {
        const char* name;
        std::function<bool()> send;
    } ignored[] = {
        {"IdleHint", [] { return emitProperties("_37", "IdleHint", true); }},
        {"Active", [] { return emitProperties("_37", "Active", true); }},
        {"LockedHint cleared", [] { return emitProperties("_37", "LockedHint", false); }},
        {"only invalidated", [] { return emitProperties("_37", "", false, kSessionInterface, "LockedHint,Active"); }},
        {"another interface's", [] { return emitProperties("_37", "LockedHint", true, "org.example.Other"); }},
        {"another session's LockedHint", [] { return emitProperties("_38", "LockedHint", true); }},
        {"another session no longer Active", [] { return emitProperties("_38", "Active", false); }},
    };
    // None of these may lock: another property, a cleared hint, invalidation only, another
    // interface, or another session.
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.send());
    }
    // The stand-in's signals come in the order sent: once this one has locked, all came.
    ASSERT_TRUE(emitProperties("_37", "LockedHint", true));
    ASSERT_TRUE(eventually([&] { return lockAlls > 0; }));
    // Gives any queued second lock-all one turn, so a count of one holds.
    oneTurn();  // a second lock-all would be queued behind the first
    EXPECT_EQ(lockAlls, 1);
    EXPECT_TRUE(allLocked());
    ::unsetenv("XDG_SESSION_ID");
}

TEST_F(SessionBusTest, BackToThisSessionWhileItsLockerShowsIsNotTheUserBack)
{
    ::setenv("XDG_SESSION_ID", "7", 1);
    const std::string busy = folder("busy");
    list({busy});
    holder = spawn({"sleep", "60"}, busy);
    ASSERT_TRUE(eventually([&] { return readAll("/proc/" + std::to_string(holder) + "/comm") == "sleep\n"; }));
    startAndWait();

    // A LockedHint and then leaving Active each lock, which gives two lock-alls.
    ASSERT_TRUE(emitProperties("_37", "LockedHint", true));
    ASSERT_TRUE(emitProperties("_37", "Active", false));
    ASSERT_TRUE(eventually([&] { return lockAlls == 2; }));
    // Back to Active while LockedHint is still set: the locker is still on screen, so the user is
    // not back.
    ASSERT_TRUE(emitProperties("_37", "Active", true));
    ASSERT_TRUE(emitProperties("_37", "LockedHint", true));  // comes after: seen, so is the Active
    ASSERT_TRUE(eventually([&] { return lockAlls == 3; }));
    EXPECT_TRUE(user.messages.empty()) << "the locker still shows";

    // Clearing LockedHint is what counts as back, and the report of the busy folder follows.
    ASSERT_TRUE(emitProperties("_37", "LockedHint", false));
    EXPECT_TRUE(eventually([&] { return !user.messages.empty(); }));
    ::unsetenv("XDG_SESSION_ID");
}

TEST_F(SessionBusTest, WithoutAnyBusNothingIsJoinedAndStartingCostsNoWait)
{
    // Both addresses are known to be set: main checks the session bus and Buses exports the system
    // bus. A null getenv here would break the string constructor.
    const std::string system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    // An empty folder as the runtime folder, and a socket that does not exist, leave no bus to
    // find.
    TempDir empty;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (empty / "none")).c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", empty.path().c_str(), 1);

    list({folder("A")});
    QElapsedTimer clock;
    clock.start();
    // Only the watcher's start is timed. The real addresses are restored right after, for the
    // signals that follow and for later tests.
    startWatching();
    const qint64 elapsed = clock.elapsed();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    EXPECT_LT(elapsed, 1000) << "a missing bus is not waited for";
    std::cout << "start without buses: " << elapsed << " ms\n";
    // The signals go out on the real buses, but the watcher has no connection to either.
    ASSERT_TRUE(emitLogind("PrepareForSleep", true));
    ASSERT_TRUE(emitScreenSaver("org.freedesktop.ScreenSaver", true));
    oneTurn();  // without a connection no signal can come: nothing is waited for
    EXPECT_EQ(storedStates(), std::vector<std::string>{std::string(store::kStateDecrypted)});
    EXPECT_EQ(count(kInhibit), 0u);
}

/// The xscreensaver watch on its own, on the stand-in.
class XScreenSaverWatchTest : public ::testing::Test {
protected:
    // The watch goes first, so that its child is ended before the check.
    void TearDown() override
    {
        watch.reset();
        EXPECT_TRUE(xscreensaver.allEnded()) << "the child goes with the watch";
        EXPECT_EQ(processWarnings(), 0u);
        xscreensaver.reset();
        events.clear();
    }
    // Records every lockChanged value in order.
    void makeWatch()
    {
        watch = std::make_unique<ui::XScreenSaverWatch>();
        QObject::connect(watch.get(), &ui::XScreenSaverWatch::lockChanged,
                         [this](bool locked) { events.push_back(locked); });
    }

    FakeXScreenSaver xscreensaver;
    std::unique_ptr<ui::XScreenSaverWatch> watch;
    std::vector<bool> events;
};

TEST_F(XScreenSaverWatchTest, LockAndUnblankComeOutButABlankAloneIsNoLock)
{
    // Every stand-in ends with an UNBLANK: once it is out, everything before it is too.
    const struct {
        const char* name;
        const char* says;
        std::vector<bool> events;
    } cases[] = {
        {"lock", "LOCK Sun Dec 13 19:00:00 2026\n", {true, false}},
        {"blank, run, throttle", "BLANK Sun Dec 13 19:00:00 2026\nRUN 3\nTHROTTLE\n", {false}},
        {"blank, then the lock",
         "BLANK Sun Dec 13 19:00:00 2026\nRUN 4\nLOCK Sun Dec 13 19:01:00 2026\n",
         {true, false}},
        {"lock without a date", "LOCK\n", {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // What the child says and the UNBLANK are both written before the watch starts, so the
        // first child reads all of it.
        xscreensaver.say(c.says);
        xscreensaver.unblank();
        makeWatch();
        ASSERT_TRUE(watch->start());
        // The final UNBLANK gives a false event, and once it is seen, every event before it has
        // come too.
        ASSERT_TRUE(eventually([&] { return !events.empty() && !events.back(); }));
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(XScreenSaverWatchTest, AChildThatEndsIsStartedAgainLaterEachTimeUpToTheLongestWait)
{
    using namespace std::chrono_literals;
    // The first five children fail, so six starts are expected.
    xscreensaver.failFirst(5);
    makeWatch();
    watch->setRestartDelays(100ms, 800ms);
    ASSERT_TRUE(watch->start());
    ASSERT_TRUE(eventually([&] { return xscreensaver.starts().size() == 6; }, 10s));
    const auto starts = xscreensaver.starts();
    // The wait starts at 100 ms and doubles after each failure, capped at 800 ms: 100, 200, 400,
    // 800, 800.
    const std::chrono::milliseconds waits[] = {100ms, 200ms, 400ms, 800ms, 800ms};
    for (std::size_t i = 0; i < std::size(waits); ++i) {
        SCOPED_TRACE(i);
        // Each gap must be at least 90% of its wait minus 50 ms. For 100 ms that is 40 ms; for 800
        // ms it is 670 ms.
        const auto gap = std::chrono::nanoseconds(starts[i + 1].nanoseconds - starts[i].nanoseconds);
        // A timer may fire a little early; a shell start may be late by a few tens of ms.
        EXPECT_GE(gap, waits[i] * 9 / 10 - 50ms);
    }
    EXPECT_EQ(watch->restartDelay(), 800ms) << "grown no further";

    // The sixth works: once it has said something, its end is no failure and the wait starts over.
    xscreensaver.say("LOCK Sun Dec 13 19:00:00 2026\n");
    ASSERT_TRUE(eventually([&] { return events == std::vector<bool>{true}; }));
    // Kills the sixth child after it has spoken, so its end does not count as a failure.
    ASSERT_TRUE(xscreensaver.killLast());
    ASSERT_TRUE(eventually([&] { return xscreensaver.starts().size() == 7; }));
    // The wait is back at 100 ms, which was used for this restart and then doubled.
    EXPECT_EQ(watch->restartDelay(), 200ms) << "100 ms used, doubled for the next";
    // The seventh child reads the same say file, which gives a second true event.
    EXPECT_TRUE(eventually([&] { return events == std::vector<bool>{true, true}; })) << "the new child is read";
}

TEST_F(XScreenSaverWatchTest, TheRunningChildEndsWithTheWatchAndNoneStartsWithoutTheCommand)
{
    makeWatch();
    ASSERT_TRUE(watch->start());
    ASSERT_TRUE(eventually([&] { return xscreensaver.starts().size() == 1; }));
    const pid_t child = xscreensaver.starts().front().pid;
    EXPECT_EQ(::kill(child, 0), 0) << "running";
    watch.reset();
    EXPECT_TRUE(xscreensaver.allEnded());
    EXPECT_EQ(processWarnings(), 0u);

    // PATH is known to be set, because the fixture's FakeXScreenSaver put its own folder on it.
    const std::string path = std::getenv("PATH");
    TempDir empty;
    ::setenv("PATH", empty.path().c_str(), 1);
    makeWatch();
    // With nothing on PATH, start fails and no child is started, so the start log still holds one
    // entry.
    EXPECT_FALSE(watch->start());
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(xscreensaver.starts().size(), 1u);
}

}  // namespace
}  // namespace cm

int main(int argc, char** argv)
{
    // Installed before QApplication, so warnings from start-up are kept as well. The earlier
    // handler is kept to pass them on.
    cm::g_passOn = qInstallMessageHandler(cm::keepWarning);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        std::cerr << "SKIP: run under dbus-run-session\n";
        // 77 is the exit code that Automake- and Meson-style test runners read as a skipped test.
        return 77;
    }
    cm::Buses buses;
    if (!buses.start()) {
        std::cerr << "SKIP: the private system bus or the stand-in logind did not start\n";
        return 77;
    }
    // Set only after a successful start. Otherwise every test skips in SetUp.
    cm::g_buses = &buses;
    return RUN_ALL_TESTS();
}
