#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include "app/SessionLock.h"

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
class SessionWatcher final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionWatcher)

public:
    explicit SessionWatcher(app::SessionLock& lock, QObject* parent = nullptr);
    ~SessionWatcher() override;

    /// Registers for the session notifications of the watched window. Called once the first
    /// window is up.
    void start();
    /// The window whose messages are read; its showing or activation brings the waiting report.
    void watchWindow(QWidget* window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleLater(app::SessionEvent event);

    app::SessionLock& m_lock;
    QWidget* m_window = nullptr;
    bool m_registered = false;
};

}  // namespace cm::ui
