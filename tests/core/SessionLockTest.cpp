/*
 * Tests SessionLock, which on session events runs a lock callback, takes or lets go a sleep
 * inhibitor, logs out, and keeps refusal reports until the user is back; and LockAllListed, which
 * locks each open listed folder through the list's owner. One Log plays both the inhibitor and the
 * user, so a single vector records their calls in order. LockAllListedTest writes rows straight
 * into the list file as open folders, then starts `sleep` children whose working folder is a
 * listed folder, so locking it is refused and the refusal names them. The fixture kills and reaps
 * those children when each test ends.
 */
#include "app/SessionLock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/LockRequest.h"
#include "store/DirListFile.h"
#include "store/ListOwner.h"
#include "store/Messages.h"
#include "support/Poll.h"
#include "support/StoreFixture.h"

namespace cm::app {
namespace {

using test::TempDir;

/// One log of what the lock, the inhibitor and the user saw, in order.
struct Log final : public SleepDelay, public store::UserNotifier {
    void take() override { events.emplace_back("take"); }
    void release() override { events.emplace_back("release"); }
    // A report is logged both as an event, to check its order against lock and take, and by its
    // text, to check what the user reads.
    void showMessage(const std::string& text) override
    {
        events.emplace_back("report");
        reports.push_back(text);
    }
    std::vector<std::string> events;
    std::vector<std::string> reports;
};

TEST(SessionLockTest, EachEventLocksReleasesTakesOrReportsAsTheSessionNeeds)
{
    // Before each case a ScreenLocked leaves a report waiting, so "report" is expected only where
    // the event brings the user back: ScreenUnlocked and WindowShown show it at once, Resumed and
    // ShutdownCancelled first take the inhibitor again.
    const struct {
        SessionEvent event;
        std::vector<std::string> expected;
    } cases[] = {
        // Logged out after the lock, and after logind is let go; a shutdown ends the tool anyway.
        {SessionEvent::ScreenLocked, {"lock", "logout"}},
        {SessionEvent::Sleeping, {"lock", "release", "logout"}},
        {SessionEvent::ShuttingDown, {"lock", "release"}},
        {SessionEvent::Resumed, {"take", "report"}},
        {SessionEvent::ShutdownCancelled, {"take", "report"}},
        {SessionEvent::ScreenUnlocked, {"report"}},
        {SessionEvent::WindowShown, {"report"}},
    };
    for (const auto& c : cases) {
        Log log;
        SessionLock lock(
            true,
            [&](store::UserNotifier& notifier) {
                log.events.emplace_back("lock");
                notifier.showMessage("refused\rsome folder");
            },
            log, log);
        lock.setLogOut([&] { log.events.emplace_back("logout"); });
        lock.start();
        // The inhibitor is held from start so a later Sleeping or ShuttingDown has something to
        // release before the system goes.
        EXPECT_EQ(log.events, std::vector<std::string>{"take"}) << "the inhibitor is taken at start";
        lock.handle(SessionEvent::ScreenLocked);  // something to report
        // Clearing here leaves only what c.event itself caused in the log.
        log.events.clear();
        lock.handle(c.event);
        EXPECT_EQ(log.events, c.expected) << static_cast<int>(c.event);
    }
}

TEST(SessionLockTest, WithTheSettingOffNothingHappens)
{
    Log log;
    int locks = 0;
    // With the setting off even start takes no inhibitor, and no event runs the callback or the
    // logout.
    SessionLock lock(
        false, [&](store::UserNotifier&) { ++locks; }, log, log);
    lock.setLogOut([&] { log.events.emplace_back("logout"); });
    lock.start();
    for (SessionEvent event :
         {SessionEvent::ScreenLocked, SessionEvent::Sleeping, SessionEvent::Resumed, SessionEvent::ShuttingDown,
          SessionEvent::ShutdownCancelled, SessionEvent::ScreenUnlocked, SessionEvent::WindowShown})
        lock.handle(event);
    EXPECT_EQ(locks, 0);
    EXPECT_TRUE(log.events.empty());
}

TEST(SessionLockTest, RefusalsOfSeveralLocksReachTheUserAsOneBoxOnlyOnceBack)
{
    Log log;
    // Each handled event makes one call of the callback: call 0 says /a refused and /c not ours,
    // call 1 says /a and /b refused, and call 2 throws. The expected box has the refused section
    // once, with /a once and /b after it, then /c, then the exception's text, each part separated
    // by "\r\r".
    std::vector<std::vector<std::string>> said = {
        {"   refused:\r/a  (in use by vim, pid 7)", "   not ours:\r/c"},
        {"   refused:\r/a  (in use by vim, pid 7)\r/b  (in use by bash, pid 9)"},
    };
    std::size_t call = 0;
    SessionLock lock(
        true,
        [&](store::UserNotifier& notifier) {
            if (call >= said.size())
                throw std::runtime_error("Item.fli: damaged");
            for (const std::string& text : said[call])
                notifier.showMessage(text);
            ++call;
        },
        log, log);

    lock.handle(SessionEvent::ScreenLocked);
    lock.handle(SessionEvent::Sleeping);
    lock.handle(SessionEvent::ShuttingDown);
    EXPECT_TRUE(log.reports.empty()) << "nobody is there while the session is away";
    // Three locks in a row while away leave one report waiting, not three.
    EXPECT_TRUE(lock.reportWaiting());

    lock.handle(SessionEvent::ScreenUnlocked);
    EXPECT_EQ(log.reports,
              std::vector<std::string>{"   refused:\r/a  (in use by vim, pid 7)\r/b  (in use by bash, pid 9)"
                                       "\r\r   not ours:\r/c"
                                       "\r\rItem.fli: damaged"});
    // After ScreenUnlocked has shown the report, WindowShown and Resumed find nothing left to
    // show.
    lock.handle(SessionEvent::WindowShown);
    lock.handle(SessionEvent::Resumed);
    EXPECT_EQ(log.reports.size(), 1u) << "a report is shown once";
}

/// A tool folder with a list, and a program of this user that sits in one of its folders.
class LockAllListedTest : public test::StoreFixture {
protected:
    ~LockAllListedTest() override
    {
        // SIGKILL and waitpid end and reap every holder, so no `sleep` outlives the test.
        for (const pid_t holder : m_holders) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
    }

    // Rows go straight to the file as Decrypted, bypassing the owner, so each folder starts open
    // and listed.
    void storeRows(std::initializer_list<std::pair<std::string, std::string_view>> rows)
    {
        store::DirList list;
        for (const auto& [path, disguise] : rows)
            ASSERT_TRUE(store::AddDir(ctx, list, path, store::kStateDecrypted, disguise));
        store::SaveDirList(ctx, list, itemFile());
    }
    std::vector<std::string> storedStates()
    {
        store::DirList list;
        store::LoadDirList(ctx, list, itemFile(), store::kSubItemCount);
        std::vector<std::string> states;
        for (const store::DirEntry& row : list)
            states.push_back(std::string(row.path()) + "=" + std::string(row.stateWord()));
        return states;
    }
    /// Starts `sleep` with its working folder in the folder, as a shell left there would be.
    pid_t holdWithWorkingFolder(const std::string& path)
    {
        // The child enters the folder and becomes `sleep 60`; if chdir or exec fails it exits with
        // 127.
        const pid_t holder = ::fork();
        if (holder == 0) {
            if (::chdir(path.c_str()) == 0)
                ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        m_holders.push_back(holder);
        const std::string comm = "/proc/" + std::to_string(holder) + "/comm";
        // Waiting until /proc shows the command as sleep means exec has happened, so the process
        // sits in the folder before any lock is tried.
        EXPECT_TRUE(test::PollUntil([&] { return TempDir::readFile(comm) == "sleep\n"; })) << "the holder runs";
        return holder;
    }

    store::ListOwner owner{fs, notifier, ctx.lineKey, itemFile()};  // the process's one

private:
    std::vector<pid_t> m_holders;
};

TEST_F(LockAllListedTest, LocksEveryOpenFolderOfBothKindsSavesAndNamesWhatHoldsARefusedOne)
{
    const std::string plain = folder("Plain");
    const std::string disguised = folder("Disguised");
    const std::string busy = folder("Busy");
    storeRows({{plain, ""}, {disguised, "Printer and Faxes"}, {busy, ""}});
    const pid_t holder = holdWithWorkingFolder(busy);

    test::RecordingNotifier user;
    Log delay;
    SessionLock lock(
        true, [&](store::UserNotifier& collector) { LockAllListed(owner, collector, exeDir()); }, user, delay);
    // Sleeping runs the lock at once but keeps the refusal until the session is back, so nothing
    // reaches the user yet.
    lock.handle(SessionEvent::Sleeping);

    // The plain folder is stored as Encrypted and renamed with "..", the disguised one gets the
    // kStateTypeB state with its access withdrawn, and the busy one stays Decrypted.
    EXPECT_EQ(storedStates(),
              (std::vector<std::string>{plain + "=Encrypted", disguised + "=" + std::string(store::kStateTypeB),
                                        busy + "=Decrypted"}));
    EXPECT_TRUE(fs.directoryExists(plain + ".."));
    EXPECT_TRUE(fs.folderAccess(disguised).withdrawn);
    EXPECT_TRUE(fs.directoryExists(busy)) << "a folder in use stays where it is";
    EXPECT_TRUE(user.messages.empty());

    // The second refusal of the same folder merges with the first, so on Resume one message names
    // busy once, with the holder's pid.
    lock.handle(SessionEvent::ScreenLocked);  // refused again: still named once
    lock.handle(SessionEvent::Resumed);
    EXPECT_EQ(user.messages,
              std::vector<std::string>{std::string(store::messages::kLockFailed) + "\r" + busy
                                       + "  (in use by sleep, pid " + std::to_string(holder) + ")"});
}

TEST_F(LockAllListedTest, WritesNothingWithoutAListOrWhenEverythingIsLockedAlready)
{
    // With no list file the first call must not create one.
    LockAllListed(owner, notifier, exeDir());
    EXPECT_FALSE(fs.fileExists(itemFile())) << "no empty list in place of a missing one";

    const std::string plain = folder("Plain");
    storeRows({{plain, ""}});
    LockAllListed(owner, notifier, exeDir());
    const auto stamp = std::filesystem::last_write_time(itemFile());
    const std::string bytes = TempDir::readFile(itemFile());
    // The pause lets a rewrite show a new write time even where timestamps are coarse; the bytes
    // are compared as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LockAllListed(owner, notifier, exeDir());
    EXPECT_EQ(std::filesystem::last_write_time(itemFile()), stamp);
    EXPECT_EQ(TempDir::readFile(itemFile()), bytes);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(LockAllListedTest, ADamagedListIsReportedOnReturnAndLeftAsItWas)
{
    const std::string open = folder("Open");
    storeRows({{open, ""}});
    // A valid list with "x\r\n" appended no longer loads; the damaged bytes replace the list file,
    // and the test later checks they are left untouched.
    const std::string damaged = TempDir::readFile(itemFile()) + "x\r\n";
    dir.writeFile("Image/Sub../Item.fli", damaged);

    test::RecordingNotifier user;
    Log delay;
    SessionLock lock(
        true, [&](store::UserNotifier& collector) { LockAllListed(owner, collector, exeDir()); }, user, delay);
    lock.handle(SessionEvent::ShuttingDown);
    // Though the lock failed on the damaged list, the inhibitor is still released, so shutdown
    // goes on.
    EXPECT_EQ(delay.events, std::vector<std::string>{"release"}) << "shutdown is not held up by the failure";
    EXPECT_EQ(TempDir::readFile(itemFile()), damaged);
    EXPECT_TRUE(fs.directoryExists(open));
    lock.handle(SessionEvent::ScreenUnlocked);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_NE(user.messages[0].find("Item.fli"), std::string::npos) << user.messages[0];
}

TEST_F(LockAllListedTest, EveryWayOfLockingNamesEachProgramInTheFolderInOneMessage)
{
    const struct {
        const char* name;
        std::function<void(const std::string& busy)> lock;
    } ways[] = {
        {"command line JiaMi",
         [&](const std::string& busy) {
             RunLockRequest(owner, exeDir(), CommandLine::parse({busy, "JiaMi"}));
         }},
        {"lock with the session",
         [&](const std::string& busy) {
             storeRows({{busy, ""}});
             LockAllListed(owner, notifier, exeDir());
         }},
    };
    for (const auto& way : ways) {
        notifier.messages.clear();
        const std::string busy = folder(std::string("Busy ") + way.name);
        pid_t first = holdWithWorkingFolder(busy);
        pid_t second = holdWithWorkingFolder(busy);
        // The message names the holders in ascending pid order, so the two pids are sorted before
        // it is built.
        if (second < first)
            std::swap(first, second);
        way.lock(busy);
        // Both ways, the command-line JiaMi and the session lock, leave the busy folder in place
        // and report both sleep processes in one message.
        EXPECT_TRUE(fs.directoryExists(busy)) << way.name;
        EXPECT_EQ(notifier.messages,
                  std::vector<std::string>{std::string(store::messages::kLockFailed) + "\r" + busy
                                           + "  (in use by sleep, pid " + std::to_string(first) + "; sleep, pid "
                                           + std::to_string(second) + ")"})
            << way.name;
    }
}

}  // namespace
}  // namespace cm::app
