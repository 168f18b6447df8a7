/*
 * Runs a locked-folder search on a worker thread and lets the user pick which found folders to
 * hand on. start launches the thread, which fills m_scan or m_error and the running count m_seen,
 * then sets m_done with release ordering. The 100 ms timer reads m_done with acquire ordering,
 * joins, and only then reads m_scan to fill the list, so the GUI thread never touches results
 * while the thread runs. OK, Cancel, Enter, Escape and the window's close all end in finish, which
 * runs once and emits finished with the checked folders or an empty list.
 */
#include "ui/rescue/TFormRescue.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>

#include "platform/FileSystem.h"
#include "platform/FolderWalker.h"
#include "ui/controls/ImageButton.h"

namespace cm::ui {

namespace {

QString forLabel(const std::string& text)
{
    QString shown = QString::fromStdString(text).trimmed();
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace

TFormRescue::TFormRescue(const platform::FileSystem& fs, std::string root,
                         std::unique_ptr<platform::FolderWalker> walker, ListedCheck listed)
    : ShapedWindow(QStringLiteral(":/images/rescue/background.svg"), nullptr, Qt::WindowStaysOnTopHint)
    , m_fs(fs)
    , m_root(std::move(root))
    , m_walker(walker ? std::move(walker) : platform::createFolderWalker())
    , m_listedCheck(std::move(listed))
{
    setObjectName(QStringLiteral("FormRescue"));
    setWindowTitle(QStringLiteral("Find Locked Folders"));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("O_LB_Status"));
    m_status->setGeometry(14, 27, 492, 32);  // two lines: a search that could not open every folder says so
    m_status->setStyleSheet(QStringLiteral("color: #D6DDE4; background: transparent;"));
    // Plain text, so folder names and messages are never read as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("O_LB_Found"));
    m_list->setGeometry(12, 60, 496, 286);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: #263646; color: #D6DDE4; }"));

    m_ok = ImageButton::create(this, "O_BU_OK", "small/ok", {378, 362});
    auto* cancel = ImageButton::create(this, "O_BU_Cancle", "small/cancel", {447, 362});
    // Stays disabled until showFound has a result to offer.
    m_ok->setEnabled(false);
    connect(m_ok, &QAbstractButton::clicked, this, &TFormRescue::O_BU_OKClick);
    connect(cancel, &QAbstractButton::clicked, this, &TFormRescue::O_BU_CancleClick);

    // A tenth of a second: the count moves visibly, and the thread is never waited on.
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &TFormRescue::poll);
}

TFormRescue::~TFormRescue()
{
    // The thread captures this, so it is stopped and joined before any member goes.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void TFormRescue::start()
{
    // One search per window: nothing happens while it runs or after it has ended.
    if (m_thread.joinable() || m_done)
        return;
    m_status->setText(QStringLiteral("Looking in %1 …").arg(QString::fromStdString(m_root)));
    m_thread = std::thread([this] {
        // Nothing may leave the thread: an escaping exception would end the tool.
        try {
            // m_cancel lets the walk stop early; the progress callback runs on the worker thread,
            // and relaxed ordering is enough for a count that is only displayed.
            m_scan = app::FindLockedFolders(*m_walker, m_fs, m_root, m_cancel, [this](std::uint64_t seen) {
                m_seen.store(seen, std::memory_order_relaxed);
            });
        } catch (const std::exception& error) {
            // m_done is still set below, so the poll always ends even after an error.
            m_error = error.what();
        }
        m_done.store(true, std::memory_order_release);
    });
    m_poll.start();
}

void TFormRescue::poll()
{
    if (!m_done.load(std::memory_order_acquire)) {
        m_status->setText(QStringLiteral("Looking in %1 … %2 folders so far")
                              .arg(QString::fromStdString(m_root))
                              .arg(QLocale(QLocale::English).toString(m_seen.load(std::memory_order_relaxed))));
        return;
    }
    m_poll.stop();
    // m_done is the thread's last step, so this join returns at once.
    m_thread.join();
    showFound();
}

void TFormRescue::showFound()
{
    // An error or a root problem still enables OK, with an empty list, so OK ends with nothing
    // chosen.
    if (!m_error.empty()) {
        m_status->setText(QStringLiteral("The search stopped: %1").arg(QString::fromStdString(m_error)));
        m_ok->setEnabled(true);
        return;
    }
    if (const std::string problem = app::RescueRootProblem(m_scan, m_root); !problem.empty()) {
        m_status->setText(forLabel(problem));
        m_ok->setEnabled(true);
        return;
    }
    // Without a check, every found folder counts as not yet listed.
    std::vector<bool> listed(m_scan.found.size(), false);
    if (m_listedCheck) {
        try {
            listed = m_listedCheck(m_scan.found);
        } catch (const std::exception& error) {
            // Without the list nothing can be added either: say why, offer nothing.
            m_status->setText(
                QStringLiteral("The list could not be read: %1").arg(QString::fromStdString(error.what())));
            m_ok->setEnabled(true);
            return;
        }
    }
    // Five found with two already listed passes 2 here.
    const auto listedCount = static_cast<std::size_t>(std::count(listed.begin(), listed.end(), true));
    m_status->setText(forLabel(app::DescribeSearch(m_scan, listedCount)));
    for (std::size_t i = 0; i < m_scan.found.size(); ++i) {
        std::string text = app::DescribeLockedFolder(m_fs, m_scan.found[i]);
        // Rows are added in m_scan.found order, which O_BU_OKClick relies on to map row i back to
        // found[i].
        auto* item = new QListWidgetItem(m_list);
        if (listed[i]) {
            // Shown, so that the count adds up, but never offered: the list has its row.
            text += app::kAlreadyListedNote;
            // No flags, so the box cannot be ticked, and Unchecked, so OK skips the row.
            item->setFlags(Qt::NoItemFlags);
            item->setCheckState(Qt::Unchecked);
        } else {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // New folders start ticked: OK alone takes them all.
            item->setCheckState(Qt::Checked);
        }
        item->setText(QString::fromStdString(text));
    }
    m_ok->setEnabled(true);
}

void TFormRescue::O_BU_OKClick()
{
    // Enter reaches this while the search runs, so the disabled button alone is not enough.
    if (!m_done || m_thread.joinable())
        return;  // nothing to choose from yet
    std::vector<app::LockedFolder> chosen;
    // With rows 0 and 2 of three ticked, chosen is found[0] then found[2].
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->checkState() == Qt::Checked)
            chosen.push_back(m_scan.found[static_cast<std::size_t>(row)]);
    finish(std::move(chosen));
}

void TFormRescue::O_BU_CancleClick()
{
    // During the search Cancel only asks the thread to stop; the window stays open to show the
    // results, and a second Cancel finishes.
    if (m_thread.joinable()) {
        m_cancel = true;  // what was found so far is shown once the thread ends
        return;
    }
    finish({});
}

void TFormRescue::finish(std::vector<app::LockedFolder> chosen)
{
    // Cancel or OK followed by the close that hides the window would otherwise emit twice.
    if (m_finished)
        return;
    m_finished = true;
    hide();
    Q_EMIT finished(chosen);
}

void TFormRescue::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape go through the buttons' handlers, so they keep the same guards.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        O_BU_OKClick();
        return;
    case Qt::Key_Escape:
        O_BU_CancleClick();
        return;
    default:
        ShapedWindow::keyPressEvent(event);
    }
}

void TFormRescue::closeEvent(QCloseEvent* event)
{
    // Closed by the window manager: as Cancel, once the search has stopped.
    m_cancel = true;
    // This join blocks the GUI thread until the walk notices m_cancel.
    if (m_thread.joinable())
        m_thread.join();
    event->accept();
    // Results found so far are dropped: a close chooses nothing.
    finish({});
}

}  // namespace cm::ui
