/*
 * Gathers lock, sleep and shutdown signals for the session lock on Linux desktops. start() wires
 * every source once: screen saver signals on the session bus, logind's manager and session signals
 * on the system bus, an xscreensaver child and the session manager. Each bus gets its own named
 * connection, so the destructor can drop exactly those. The logind session is looked up
 * asynchronously, by id or by process, before its Lock, Unlock and property signals are
 * subscribed. Every lock or unlock ends in screenLock(), which maps it to a SessionEvent.
 */
#include "ui/session/SessionWatcher.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <QWidget>

#include "ui/session/LogindDelay.h"
#include "ui/session/XScreenSaverWatch.h"

namespace cm::ui {

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

// The bus's address as libdbus would find it, but never its autolaunch: a missing session bus
// must not start one (or wait for one) behind the user's back.
QString busAddress(const char* variable, const QString& socket)
{
    // An explicit address in the environment wins over the socket.
    const QString given = qEnvironmentVariable(variable);
    if (!given.isEmpty())
        return given;
    // The fallback socket is used only if it exists, so a missing bus gives an empty address and
    // no connection attempt.
    if (!socket.isEmpty() && QFileInfo(socket).exists())
        return QStringLiteral("unix:path=") + socket;
    return {};
}

QString sessionSocket()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR there is no fallback socket, and the session bus comes only from its
    // variable.
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/bus");
}

}  // namespace

SessionWatcher::SessionWatcher(app::SessionLock& lock, LogindDelay& delay, QObject* parent)
    : SessionFeed(lock, parent)
    , m_delay(delay)
{
    // The object's address in hex makes the connection names unique per watcher, so connectToBus
    // never hands back another watcher's named connection.
    const QString self = QString::number(reinterpret_cast<quintptr>(this), 16);
    m_sessionName = QStringLiteral("cindermoor-session-") + self;
    m_systemName = QStringLiteral("cindermoor-system-") + self;
}

SessionWatcher::~SessionWatcher()
{
    m_xscreensaver.reset();  // its child goes with it, before the lock it feeds
    if (!m_started)
        return;
    // The inhibitor is released before its bus goes away.
    m_delay.release();  // nobody locks any more: logind must not wait for us
    // An unconnected connection makes take() a no-op and bumps the delay's counter, so a reply
    // still pending on the old bus is dropped.
    m_delay.setConnection(QDBusConnection(QString()));
    QDBusConnection::disconnectFromBus(m_sessionName);
    QDBusConnection::disconnectFromBus(m_systemName);
}

void SessionWatcher::start()
{
    // Runs at most once, and not at all while the lock is disabled; the destructor then skips its
    // bus cleanup.
    if (m_started || !m_lock.enabled())
        return;
    m_started = true;
    connectSessionBus();
    connectSystemBus();
    // Created even without buses; its start() returns false when xscreensaver-command is not on
    // PATH, and then no lockChanged ever comes.
    m_xscreensaver = std::make_unique<XScreenSaverWatch>();
    connect(m_xscreensaver.get(), &XScreenSaverWatch::lockChanged, this, &SessionWatcher::screenLock);
    m_xscreensaver->start();
    // The end-of-session request exists only under a QGuiApplication; elsewhere that source stays
    // silent.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { m_lock.handle(app::SessionEvent::ShuttingDown); });
    // The lock starts last, once every source is wired.
    m_lock.start();
}

void SessionWatcher::connectSessionBus()
{
    // $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus if it exists; with neither, no screen
    // saver signals arrive.
    const QString address = busAddress("DBUS_SESSION_BUS_ADDRESS", sessionSocket());
    if (address.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_sessionName);
    // Empty service and path in the loop below match any sender and any object path.
    if (!bus.isConnected())
        return;
    // Any path: KDE sends from /ScreenSaver as well as from /org/freedesktop/ScreenSaver.
    for (const QString& interface :
         {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
          QStringLiteral("org.mate.ScreenSaver"), QStringLiteral("org.cinnamon.ScreenSaver"),
          QStringLiteral("org.xfce.ScreenSaver")})
        bus.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
                    SLOT(screenSaverActiveChanged(bool)));
}

void SessionWatcher::connectSystemBus()
{
    // The system bus falls back to the standard socket path when its variable is unset.
    const QString address = busAddress("DBUS_SYSTEM_BUS_ADDRESS", QStringLiteral("/run/dbus/system_bus_socket"));
    if (address.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_systemName);
    if (!bus.isConnected())
        return;
    bus.connect(kLogind, kLogindPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    bus.connect(kLogind, kLogindPath, kManager, QStringLiteral("PrepareForShutdown"), this,
                SLOT(prepareForShutdown(bool)));
    // The delay inhibitor asks on this same connection; without a connected system bus, take()
    // never asks.
    m_delay.setConnection(bus);
    // An unset or empty XDG_SESSION_ID looks the session up by this process's id; otherwise by
    // that id, for example "3" gives GetSession("3").
    findSession(qEnvironmentVariableIsEmpty("XDG_SESSION_ID"));
}

void SessionWatcher::findSession(bool byProcess)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kLogind, kLogindPath, kManager, byProcess ? QStringLiteral("GetSessionByPID") : QStringLiteral("GetSession"));
    if (byProcess)
        call << static_cast<quint32>(::getpid());
    else
        call << qEnvironmentVariable("XDG_SESSION_ID");
    // Looks up the named connection opened in connectSystemBus by its name.
    QDBusConnection bus(m_systemName);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, byProcess](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        finished->deleteLater();
        // Falls back from id to process exactly once: a failed lookup by process just leaves the
        // session signals unsubscribed.
        if (!reply.isValid()) {
            if (!byProcess)
                findSession(true);  // a stale XDG_SESSION_ID: the process still belongs to one
            return;
        }
        // The reply's object path names this session, and all three subscriptions are made on it.
        QDBusConnection system(m_systemName);
        const QString path = reply.value().path();
        system.connect(kLogind, path, kSession, QStringLiteral("Lock"), this, SLOT(sessionLocked()));
        system.connect(kLogind, path, kSession, QStringLiteral("Unlock"), this, SLOT(sessionUnlocked()));
        system.connect(kLogind, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    });
}

void SessionWatcher::screenLock(bool locked)
{
    // A repeated lock or unlock is passed on as it comes; the lock gets every report.
    m_lock.handle(locked ? app::SessionEvent::ScreenLocked : app::SessionEvent::ScreenUnlocked);
}

void SessionWatcher::screenSaverActiveChanged(bool active)
{
    screenLock(active);
}

void SessionWatcher::sessionLocked()
{
    screenLock(true);
}

void SessionWatcher::sessionUnlocked()
{
    screenLock(false);
}

void SessionWatcher::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                              const QStringList& /*invalidated*/)
{
    // PropertiesChanged comes for every interface on the session path; only the Session interface
    // is read.
    if (interface != kSession)
        return;
    // Traced: {LockedHint: true} locks; {Active: false} locks; {LockedHint: false} unlocks;
    // {Active: true} unlocks only if the last hint was false, and otherwise sends nothing.
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    const auto active = changed.constFind(QStringLiteral("Active"));
    const bool haveHint = hint != changed.constEnd();
    const bool haveActive = active != changed.constEnd();
    // The hint is remembered, so a later change that carries only Active can tell whether the
    // locker still shows.
    if (haveHint)
        m_lockedHint = hint->toBool();
    // LockedHint is the locker's own word. Inactive: the seat went to the greeter (a display
    // manager's lock) or to another session.
    if ((haveHint && m_lockedHint) || (haveActive && !active->toBool()))
        screenLock(true);
    // Back to a session whose locker still shows is not the user back yet.
    else if (haveHint || (haveActive && !m_lockedHint))
        screenLock(false);
}

void SessionWatcher::prepareForSleep(bool starting)
{
    // logind sends true before the sleep and false after the resume.
    m_lock.handle(starting ? app::SessionEvent::Sleeping : app::SessionEvent::Resumed);
}

void SessionWatcher::prepareForShutdown(bool starting)
{
    // A false PrepareForShutdown means the shutdown was called off.
    m_lock.handle(starting ? app::SessionEvent::ShuttingDown : app::SessionEvent::ShutdownCancelled);
}

}  // namespace cm::ui
