/*
 * Passes session events to the lock through queued calls. An event filter on the watched window
 * raises WindowShown whenever the window is shown or activated while the lock has a report
 * waiting.
 */
#include "ui/session/SessionFeed.h"

#include <QEvent>

namespace cm::ui {

SessionFeed::SessionFeed(app::SessionLock& lock, QObject* parent)
    : QObject(parent)
    , m_lock(lock)
{
}

void SessionFeed::watchWindow(QWidget* window)
{
    m_window = window;
    window->installEventFilter(this);
}

bool SessionFeed::eventFilter(QObject* watched, QEvent* event)
{
    // Shown from the tray, or raised from the task bar.
    const bool back = event->type() == QEvent::Show || event->type() == QEvent::WindowActivate;
    if (back && m_lock.reportWaiting())
        handleLater(app::SessionEvent::WindowShown);
    // The event goes on unchanged, so the window's own handling still runs.
    return QObject::eventFilter(watched, event);
}

void SessionFeed::handleLater(app::SessionEvent event)
{
    // Queued, the lambda runs from the event loop after the current message or signal returns.
    QMetaObject::invokeMethod(
        this, [this, event] { m_lock.handle(event); }, Qt::QueuedConnection);
}

}  // namespace cm::ui
