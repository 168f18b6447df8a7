#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/UserNotifier.h"

namespace cm::store {
class ListOwner;
}

namespace cm::app {

/// What the desktop session tells the running tool.
enum class SessionEvent {
    ScreenLocked,  ///< the screen saver's lock, or logind's Lock of this session
    ScreenUnlocked,  ///< the screen is open again
    Sleeping,  ///< logind is about to suspend or hibernate
    Resumed,  ///< back from sleep
    ShuttingDown,  ///< logout, power-off or reboot is under way
    ShutdownCancelled,  ///< logind called a shutdown off again
    WindowShown,  ///< the main window came back on screen
};

/// logind's "delay" inhibitor: while it is held, sleep and shutdown wait for the tool (up to
/// logind's InhibitDelayMaxSec).
class SleepDelay {
public:
    virtual ~SleepDelay() = default;
    /// Asks for the inhibitor; does nothing where there is no logind.
    virtual void take() = 0;
    /// Lets sleep or shutdown go on.
    virtual void release() = 0;
};

/// Locks every listed folder when the session locks, sleeps or ends, and tells the user once
/// they are back which folders could not be locked. The buses only feed it events, so that
/// what happens on each is decided (and tested) here.
class SessionLock final {
public:
    /// Locks every listed folder; what it has to say goes to the notifier it is given.
    using LockAll = std::function<void(store::UserNotifier&)>;

    /// enabled: the LockOnSessionLock setting. user: where the one report box goes.
    SessionLock(bool enabled, LockAll lockAll, store::UserNotifier& user, SleepDelay& delay);

    bool enabled() const noexcept { return m_enabled; }
    /// Called after the lock-all of a screen lock or a sleep (not of a shutdown, which ends the
    /// tool anyway): whoever comes back must give the password again.
    void setLogOut(std::function<void()> logOut) { m_logOut = std::move(logOut); }
    /// Takes the delay inhibitor, when enabled.
    void start();
    void handle(SessionEvent event);
    /// Whether a report waits for the user to come back.
    bool reportWaiting() const noexcept { return !m_collected.empty(); }

private:
    class Collector final : public store::UserNotifier {
    public:
        explicit Collector(std::vector<std::string>& into)
            : m_into(into)
        {
        }
        void showMessage(const std::string& text) override { m_into.push_back(text); }

    private:
        std::vector<std::string>& m_into;
    };

    void lockEverything();
    void logOut();
    void report();

    bool m_enabled;
    LockAll m_lockAll;
    std::function<void()> m_logOut;
    store::UserNotifier& m_user;
    SleepDelay& m_delay;
    std::vector<std::string> m_collected;
    Collector m_collector{m_collected};
};

/// The messages of several lock-alls as one box: messages with the same first line become one,
/// each folder line they name kept once, in order; different kinds follow one another after an
/// empty line.
std::string MergeReport(const std::vector<std::string>& messages);

/// Locks every listed folder as "All encrypt" does (the rename option as the options file has
/// it), through the process's list owner, which loads and reconciles the list for it when no
/// user is logged in. What it has to say goes to notifier. When no folder is open (no list file
/// included) nothing is written. Throws FileError or StoreError with the list file as it was.
void LockAllListed(store::ListOwner& owner, store::UserNotifier& notifier, const std::string& exeDir);

}  // namespace cm::app
