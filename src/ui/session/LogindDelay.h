#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include "app/SessionLock.h"

namespace cm::ui {

/// logind's "delay" inhibitor for sleep and shutdown: a file descriptor that logind hands out and
/// waits on; closing it lets the sleep or shutdown go on. Asked for without blocking, so that a
/// slow or missing logind never holds up the windows.
class LogindDelay final : public QObject, public app::SleepDelay {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogindDelay)

public:
    explicit LogindDelay(QObject* parent = nullptr);

    /// The system bus to ask on; without one take() does nothing.
    void setConnection(const QDBusConnection& systemBus);
    void take() override;
    void release() override;
    bool held() const { return m_fd.isValid(); }

private:
    QDBusConnection m_bus{QString()};
    bool m_haveBus = false;
    bool m_wanted = false;  // a reply that comes after a release is dropped
    bool m_asking = false;
    int m_connection = 0;
    QDBusUnixFileDescriptor m_fd;
};

}  // namespace cm::ui
