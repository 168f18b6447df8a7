#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/SessionLock.h"

namespace cm::ui {

/// What every platform's watcher of the session shares: events reach the session lock queued
/// (a box must not run its event loop inside a bus or window message), and a showing or
/// activation of the watched window brings the report that waits.
class SessionFeed : public QObject {
    Q_OBJECT

public:
    explicit SessionFeed(app::SessionLock& lock, QObject* parent = nullptr);

    /// The window whose showing brings the waiting report.
    void watchWindow(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void handleLater(app::SessionEvent event);

    app::SessionLock& m_lock;
    QPointer<QWidget> m_window;
};

}  // namespace cm::ui
