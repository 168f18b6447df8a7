#pragma once

#include <chrono>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace cm::ui {

/// xscreensaver's lock, which it tells nobody on D-Bus: `xscreensaver-command -watch` runs as a
/// child and its LOCK and UNBLANK lines come out as lockChanged. A blank without a lock is no
/// lock. The child is started again whenever it ends (xscreensaver may come later, or restart),
/// each time a little later while it keeps failing, so that a desktop without xscreensaver costs
/// next to nothing.
class XScreenSaverWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(XScreenSaverWatch)

public:
    explicit XScreenSaverWatch(QObject* parent = nullptr);
    /// Ends the child and waits for it.
    ~XScreenSaverWatch() override;

    /// The wait before the first restart and the most it grows to (2 s and 30 s unless set).
    void setRestartDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    /// Starts the child where xscreensaver-command is on PATH; false where it is not.
    bool start();
    /// How long the next restart waits once the child ends.
    std::chrono::milliseconds restartDelay() const { return m_delay; }

Q_SIGNALS:
    void lockChanged(bool locked);

private:
    void launch();
    void readLines();
    void ended();

    QProcess m_process;
    QTimer m_restart;
    QElapsedTimer m_running;
    QString m_program;
    QByteArray m_partial;
    bool m_heard = false;  // the child said something since it started
    std::chrono::milliseconds m_first{2000};
    std::chrono::milliseconds m_longest{30000};
    std::chrono::milliseconds m_delay{2000};
};

}  // namespace cm::ui
