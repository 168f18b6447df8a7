#pragma once

#include <memory>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/SessionLock.h"
#include "ui/session/SessionFeed.h"

class QWidget;

namespace cm::ui {

class LogindDelay;
class XScreenSaverWatch;

/// Feeds the session lock from the desktop:
/// - the screen savers' ActiveChanged on the session bus, from any path (freedesktop and KDE,
///   GNOME, MATE, Cinnamon, Xfce);
/// - xscreensaver's LOCK and UNBLANK, read from `xscreensaver-command -watch`;
/// - on the system bus, logind's Lock and Unlock of this session, its LockedHint and Active
///   (a display manager's lock switches to the greeter, leaving this session inactive), and
///   PrepareForSleep and PrepareForShutdown;
/// - the session manager's end of session, and the main window's showing.
/// Where a bus or xscreensaver is missing its events simply never come.
class SessionWatcher final : public SessionFeed {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionWatcher)

public:
    SessionWatcher(app::SessionLock& lock, LogindDelay& delay, QObject* parent = nullptr);
    ~SessionWatcher() override;

    /// Connects to the buses that are there and takes the delay inhibitor. Called once the first
    /// window is up: it costs the start nothing.
    void start();
private Q_SLOTS:
    void screenSaverActiveChanged(bool active);
    void sessionLocked();
    void sessionUnlocked();
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void prepareForSleep(bool starting);
    void prepareForShutdown(bool starting);

private:
    void connectSessionBus();
    void connectSystemBus();
    void findSession(bool byProcess);
    /// Where every kind of screen lock and unlock ends.
    void screenLock(bool locked);

    LogindDelay& m_delay;
    QString m_sessionName;
    QString m_systemName;
    std::unique_ptr<XScreenSaverWatch> m_xscreensaver;
    bool m_lockedHint = false;  // as logind last said
    bool m_started = false;
};

}  // namespace cm::ui
