/*
 * Asks logind over the system bus for a delay inhibitor with an asynchronous Inhibit call and
 * keeps the returned descriptor until release(). take() and release() set whether the inhibitor is
 * wanted, so a reply that lands after release() is dropped. setConnection() bumps a counter that
 * each pending reply compares against, so answers from a replaced bus are ignored.
 */
#include "ui/session/LogindDelay.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace cm::ui {

LogindDelay::LogindDelay(QObject* parent)
    : QObject(parent)
{
}

void LogindDelay::setConnection(const QDBusConnection& systemBus)
{
    m_bus = systemBus;
    m_haveBus = systemBus.isConnected();
    ++m_connection;  // an answer still due on the old connection is not ours any more
    // Lets the next take() ask again on the new bus even while the old call is still pending.
    m_asking = false;
}

void LogindDelay::take()
{
    m_wanted = true;
    // While a call is pending or a descriptor is held, repeated take() calls never stack
    // inhibitors; m_wanted is still set, so a pending reply is kept.
    if (!m_haveBus || m_asking || m_fd.isValid())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Both sleep and shutdown, in delay mode: logind waits for the descriptor to close rather than
    // refusing the sleep or shutdown.
    call << QStringLiteral("sleep:shutdown") << QStringLiteral("Cindermoor")
         << QStringLiteral("Locking protected folders") << QStringLiteral("delay");
    m_asking = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, connection = m_connection](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                finished->deleteLater();
                // A reply from before the last setConnection() is stale, and m_asking now belongs
                // to the new connection, so it is left alone.
                if (connection != m_connection)
                    return;
                m_asking = false;
                // An invalid reply leaves m_fd empty, so a later take() asks again.
                if (m_wanted && reply.isValid())
                    m_fd = reply.value();
            });
}

void LogindDelay::release()
{
    m_wanted = false;
    m_fd = QDBusUnixFileDescriptor();  // closes our copy: logind goes on
}

}  // namespace cm::ui
