#include "ui/session/XScreenSaverWatch.h"

#include <algorithm>

#include <QStandardPaths>
#include <QStringList>

namespace cm::ui {

namespace {

// A line never gets this long; without a newline in sight the rest is noise.
constexpr qsizetype kLongestLine = 4096;

}  // namespace

XScreenSaverWatch::XScreenSaverWatch(QObject* parent)
    : QObject(parent)
{
    // "no screensaver is running" every restart is nothing the user needs to read.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_restart.setSingleShot(true);
    connect(&m_restart, &QTimer::timeout, this, &XScreenSaverWatch::launch);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &XScreenSaverWatch::readLines);
    connect(&m_process, &QProcess::finished, this, &XScreenSaverWatch::ended);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)  // no finished() follows
            ended();
    });
}

XScreenSaverWatch::~XScreenSaverWatch()
{
    m_restart.stop();
    QObject::disconnect(&m_process, nullptr, this, nullptr);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);  // reaped here: no zombie, and QProcess does not complain
    }
}

void XScreenSaverWatch::setRestartDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    m_first = first;
    m_longest = std::max(first, longest);
    m_delay = m_first;
}

bool XScreenSaverWatch::start()
{
    if (!m_program.isEmpty())
        return true;
    m_program = QStandardPaths::findExecutable(QStringLiteral("xscreensaver-command"));
    if (m_program.isEmpty())
        return false;
    launch();
    return true;
}

void XScreenSaverWatch::launch()
{
    m_partial.clear();
    m_heard = false;
    m_running.start();
    m_process.start(m_program, {QStringLiteral("-watch")});
}

void XScreenSaverWatch::readLines()
{
    m_partial += m_process.readAllStandardOutput();
    for (qsizetype end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n')) {
        const QByteArray line = m_partial.left(end).trimmed();
        m_partial.remove(0, end + 1);
        m_heard = true;
        // "LOCK Sun Dec 13 19:00:00 2026": the first word is what happened.
        const qsizetype space = line.indexOf(' ');
        const QByteArray what = space < 0 ? line : line.left(space);
        if (what == "LOCK")
            emit lockChanged(true);
        else if (what == "UNBLANK")
            emit lockChanged(false);
    }
    if (m_partial.size() > kLongestLine)
        m_partial.clear();
}

void XScreenSaverWatch::ended()
{
    readLines();  // whatever it said last
    // A child that worked for a while is not failing: come back quickly.
    if (m_heard || std::chrono::milliseconds(m_running.elapsed()) >= m_longest)
        m_delay = m_first;
    m_restart.start(m_delay);
    m_delay = std::min(m_delay * 2, m_longest);
}

}  // namespace cm::ui
