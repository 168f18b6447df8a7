#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include "app/SessionLock.h"
#include "ui/session/SessionFeed.h"

class QWidget;

namespace cm::ui {

/// Windows waits for the window messages of a suspend or a log-off to be answered, so the lock
/// runs inside their handling: no inhibitor to hold.
class NoSleepDelay final : public app::SleepDelay {
public:
    void take() override {}
    void release() override {}
};

/// Feeds the session lock from Windows: the session's lock and unlock (WTS session
/// notifications), suspend and resume (WM_POWERBROADCAST), log-off and shutdown
/// (WM_QUERYENDSESSION, and WM_ENDSESSION when it was called off), and the main window's showing.
class SessionWatcher final : public SessionFeed, public QAbstractNativeEventFilter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionWatcher)

public:
    explicit SessionWatcher(app::SessionLock& lock, QObject* parent = nullptr);
    ~SessionWatcher() override;

    /// Registers for the session notifications of the watched window. Called once the first
    /// window is up.
    void start();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool m_registered = false;  // for the messages of the watched window (watchWindow)
};

}  // namespace cm::ui
