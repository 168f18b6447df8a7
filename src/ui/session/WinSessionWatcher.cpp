/*
 * Feeds the session lock from the main window's messages through a native event filter. start()
 * installs the filter and registers the window's handle for WTS session notifications, and the
 * destructor undoes both. Lock, suspend and query-end-session run at once, inside the message;
 * unlock, resume and a called-off end are queued.
 */
#include "ui/session/WinSessionWatcher.h"

#include <windows.h>
#include <wtsapi32.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace cm::ui {

SessionWatcher::SessionWatcher(app::SessionLock& lock, QObject* parent)
    : SessionFeed(lock, parent)
{
}

SessionWatcher::~SessionWatcher()
{
    // The filter is removed whether or not start() installed it.
    QCoreApplication::instance()->removeNativeEventFilter(this);
    if (m_registered && m_window)
        WTSUnRegisterSessionNotification(reinterpret_cast<HWND>(m_window->winId()));
}

void SessionWatcher::start()
{
    // Needs the window set by watchWindow() first, and registers at most once.
    if (!m_lock.enabled() || !m_window || m_registered)
        return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_registered
        = WTSRegisterSessionNotification(reinterpret_cast<HWND>(m_window->winId()), NOTIFY_FOR_THIS_SESSION) != FALSE;
}

bool SessionWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "windows_generic_MSG" || !m_window)
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    // Power and end-of-session messages go to every top-level window: act on one of them.
    if (msg->hwnd != reinterpret_cast<HWND>(m_window->winId()))
        return false;
    switch (msg->message) {
    case WM_WTSSESSION_CHANGE:
        // Lock runs now; unlock goes through handleLater and runs after this message returns.
        if (msg->wParam == WTS_SESSION_LOCK)
            m_lock.handle(app::SessionEvent::ScreenLocked);
        else if (msg->wParam == WTS_SESSION_UNLOCK)
            handleLater(app::SessionEvent::ScreenUnlocked);
        break;
    // Only APMSUSPEND runs directly; either resume message is queued.
    case WM_POWERBROADCAST:
        // Windows suspends soon after this returns: the lock runs now, not queued.
        if (msg->wParam == PBT_APMSUSPEND)
            m_lock.handle(app::SessionEvent::Sleeping);
        else if (msg->wParam == PBT_APMRESUMEAUTOMATIC || msg->wParam == PBT_APMRESUMESUSPEND)
            handleLater(app::SessionEvent::Resumed);
        break;
    case WM_QUERYENDSESSION:
        // The lock runs before the answer to the end-of-session query goes back.
        m_lock.handle(app::SessionEvent::ShuttingDown);
        break;
    case WM_ENDSESSION:
        // A FALSE wParam means the session is not ending after all.
        if (msg->wParam == FALSE)
            handleLater(app::SessionEvent::ShutdownCancelled);
        break;
    default:
        break;
    }
    return false;  // Qt handles every message as well
}

}  // namespace cm::ui
