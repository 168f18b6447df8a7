#include "ui/main/UnitMainForm.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSystemTrayIcon>
#include <QTreeView>

#include "app/HandOff.h"
#include "app/SeeFile.h"
#include "config/Settings.h"
#include "ui/Dialogs.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Pictures.h"
#include "ui/controls/SkinEngine.h"
#include "ui/controls/SkinPopupMenu.h"
#include "ui/main/DirListModel.h"
#include "ui/main/DirListView.h"
#include "ui/main/TFormBrowDir.h"
#include "ui/options/TFormOptions.h"
#include "ui/password/TFormNewPW.h"
#include "ui/password/TFormPassWord.h"
#include "ui/rescue/TFormRescue.h"

namespace cm::ui {

const QEvent::Type TMainForm::TempLstEvent = static_cast<QEvent::Type>(QEvent::User + app::WM_TEMPLST);
const QEvent::Type TMainForm::ReloadEvent = static_cast<QEvent::Type>(QEvent::User + app::WM_RELOAD);

namespace {

struct ButtonPlace {
    const char* objectName;
    const char* picture;
    int x, y;
    const char* hint;
};

// Every picture button of the window: its place, its faces and its hint.
constexpr ButtonPlace kButtons[] = {
    {"suiImageButton1", "minimize", 582, 15, ""},
    {"suiImageButton2", "close", 618, 15, ""},
    {"suiImageButton3", "web", 347, 57, "Web"},
    {"suiImageButton5", "email", 502, 57, "E-Mail"},
    {"suiImageButton6", "help", 577, 57, "Help"},
    {"suiImageButton7", "add", 123, 73, "Add a folder"},
    {"suiImageButton8", "remove", 186, 73, "Remove the folder"},
    {"suiImageButton9", "options", 251, 73, "Options"},
    {"suiImageButton10", "lockall", 264, 409, "All encrypt"},
    {"suiImageButton11", "unlockall", 337, 409, "All decrypt"},
    {"suiImageButton12", "lock", 425, 413, "Encrypt"},
    {"suiImageButton13", "unlock", 476, 413, "Decrypt"},
};

}  // namespace

TMainForm::TMainForm(WindowServices& services, store::ListOwner& owner, QWidget* parent)
    : ShapedWindow(QStringLiteral(":/images/main/background.svg"), parent)
    , m_services(services)
    , m_owner(owner)
    , m_controller(services, owner)
    , m_skin(std::make_unique<SkinEngine>(QString::fromStdString(services.resourceDir)))
{
    setObjectName(QStringLiteral("MainForm"));
    buildControls();
    buildTray();
    m_listener = m_owner.addListener([this] { refresh(); });
    m_controller.setOnAlreadyListed([this](const std::string& path) { m_model->selectPath(path); });
    m_timerSplash.setInterval(1000);
    m_timerSplash.setSingleShot(true);
    // Long enough for the press that follows a repeat's release, short enough to go unnoticed.
    m_releaseTimer.setInterval(30);
    m_releaseTimer.setSingleShot(true);
    connect(&m_releaseTimer, &QTimer::timeout, this, &TMainForm::actOnKeyRelease);
    // A folder given back its rights while the tool runs is closed again within a second.
    m_outsideTimer.setInterval(1000);
    connect(&m_outsideTimer, &QTimer::timeout, this, [this] { m_controller.closeOpenedOutside(); });

    // Creation steps.
    updateTrayItems();
    setWindowTitle(QString::fromStdString(services.product.caption()));
    if (services.commandLine.isCommandLineMode())
        openPasswordWindow(true);
    m_skinName = QString::fromStdString(config::LoadSkinName(services.fs, services.product, services.exeDir));
    if (services.settings.changeSkin)
        guarded(services.dialogs,
                [&] { ApplySkin(*m_skin, m_skinName, QString::fromStdString(services.resourceDir)); });
}

TMainForm::~TMainForm()
{
    m_owner.removeListener(m_listener);
    m_watcher.reset();
    delete m_passwordWindow;  // a password window still open goes with the tool
}

void TMainForm::buildControls()
{
    m_listView = new DirListView(this);
    connect(m_listView, &DirListView::removeRequested, this, &TMainForm::removeSelected);
    connect(m_listView, &DirListView::browserFolderDropped, this, &TMainForm::dropFiles);
    connect(m_listView, &DirListView::filesDropped, this, &TMainForm::dropFiles);
    // Given, not measured, before the model lays out any section: Qt measures it as the widest
    // glyph of the font and of every fallback font, which loads them all (about 2.5 ms of every
    // start). The header is hidden and the state column has a fixed width.
    m_listView->header()->setMinimumSectionSize(16);
    m_listView->setObjectName(QStringLiteral("O_LV_DirListView"));
    m_listView->setGeometry(32, 136, 603, 272);
    m_listView->setRootIsDecorated(false);
    m_listView->setItemsExpandable(false);
    m_listView->setUniformRowHeights(true);
    m_listView->setHeaderHidden(true);
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setAllColumnsShowFocus(true);
    m_model = new DirListModel(m_owner.list(), this);
    m_listView->setModel(m_model);
    m_model->attachSelection(m_listView->selectionModel());
    m_listView->header()->setStretchLastSection(false);
    m_listView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_listView->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_listView->header()->resizeSection(1, 100);
    m_listView->installEventFilter(this);
    connect(m_listView, &QAbstractItemView::doubleClicked, this, &TMainForm::toggleByDoubleClick);

    for (const ButtonPlace& place : kButtons) {
        auto* button = ImageButton::create(this, place.objectName, (std::string("main/") + place.picture).c_str(),
                                           {place.x, place.y});
        if (*place.hint)
            button->setToolTip(QLatin1String(place.hint));
    }
    const auto on = [this](const char* name, void (TMainForm::*command)()) {
        connect(findChild<ImageButton*>(QLatin1String(name)), &QAbstractButton::clicked, this, command);
    };
    on("suiImageButton1", &TMainForm::minimizeWindow);
    connect(findChild<ImageButton*>(QStringLiteral("suiImageButton2")), &QAbstractButton::clicked, this,
            &QWidget::close);
    on("suiImageButton3", &TMainForm::openWebSite);
    on("suiImageButton5", &TMainForm::writeEmail);
    on("suiImageButton6", &TMainForm::openHelp);
    on("suiImageButton7", &TMainForm::openBrowser);
    on("suiImageButton8", &TMainForm::removeSelected);
    on("suiImageButton9", &TMainForm::openOptions);
    on("suiImageButton10", &TMainForm::lockAll);
    on("suiImageButton11", &TMainForm::unlockAll);
    on("suiImageButton12", &TMainForm::lockSelected);
    on("suiImageButton13", &TMainForm::unlockSelected);
}

void TMainForm::buildTray()
{
    // No parent: a menu inside the main window is disabled with it, and the window is disabled
    // behind the password and options windows, where Close must still work.
    m_trayMenu = std::make_unique<SkinPopupMenu>();
    m_trayMenu->addAction(QStringLiteral("Show Window"), this, &TMainForm::showFromTray);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("Encrypt All"), this, &TMainForm::lockAll);
    m_trayMenu->addAction(QStringLiteral("Decrypt All"), this, &TMainForm::unlockAll);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("Close"), this, &TMainForm::closeFromTray);

    m_tray = new QSystemTrayIcon(PictureIcon(QStringLiteral(":/images/icons/tray.svg")), this);
    m_tray->setContextMenu(m_trayMenu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && trayItem(SW)->isEnabled())
            showFromTray();
    });
    m_tray->show();
}

QTreeView* TMainForm::listView() const
{
    return m_listView;
}

TFormPassWord* TMainForm::passwordWindow() const
{
    return m_passwordWindow;
}

QMenu* TMainForm::trayMenu() const
{
    return m_trayMenu.get();
}

QAction* TMainForm::trayItem(TrayItem item) const
{
    return m_trayMenu->actions().at(item);
}

void TMainForm::updateTrayItems()
{
    // Show Window once the first showing is over; the whole-list commands only once the list has
    // been loaded, so that they can never save an empty list over the stored one.
    m_trayMenu->setItemEnabled(SW, !m_firstShow);
    m_trayMenu->setItemEnabled(EA, !m_firstShow && loggedIn());
    m_trayMenu->setItemEnabled(DA, !m_firstShow && loggedIn());
}

void TMainForm::refresh()
{
    m_model->reset();
}

void TMainForm::showEvent(QShowEvent* event)
{
    ShapedWindow::showEvent(event);
    if (m_firstShow) {
        // The pause runs its own event loop: leave the show handling first.
        QMetaObject::invokeMethod(this, &TMainForm::firstShowing, Qt::QueuedConnection);
        return;
    }
    updateTrayItems();
}

void TMainForm::firstShowing()
{
    if (!m_firstShow)
        return;
    if (m_services.firstRun)
        m_timerSplash.setInterval(4000);
    if (!m_services.commandLine.noSplash) {
        QEventLoop pause;
        connect(&m_timerSplash, &QTimer::timeout, &pause, &QEventLoop::quit);
        m_timerSplash.start();
        pause.exec();
    }
    if (m_closedInPause)
        return;  // Close from the tray ended the pause: no skin, no password step, no file
    if (m_services.settings.changeSkin)
        m_skin->skinAllForms();
    openPasswordWindow(false);
    m_firstShow = false;
    updateTrayItems();
}

void TMainForm::openPasswordWindow(bool commandLineMode)
{
    auto* window = new TFormPassWord(m_services, m_owner.context(), commandLineMode);
    m_passwordWindow = window;
    connect(window, &TFormPassWord::changePasswordRequested, this, &TMainForm::passwordChangeRequested);
    connect(window, &TFormPassWord::rescueAccepted, this, &TMainForm::openRescue);
    connect(window, &TFormPassWord::commandLineAccepted, this,
            [this] { m_services.endTool(m_controller.runCommandLineVerb()); });
    connect(window, &TFormPassWord::loggedIn, this, &TMainForm::StartAfterLogin);
    setEnabled(false);
    window->show();
}

void TMainForm::StartAfterLogin()
{
    if (!m_controller.logIn()) {
        m_services.endTool(0);  // the stored list could not be read: change nothing, end
        return;
    }
    setEnabled(true);
    ApplyDropAcceptance();
    if (options().jieMi)
        m_listView->selectAll();  // the rows the unlock at log-in acted on
    updateTrayItems();
    m_watcher = std::make_unique<app::SeeFile>(m_services.fs, m_services.exeDir, [this](int message) {
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(QEvent::User + message)));
    });
    m_outsideTimer.start();
    if (std::exchange(m_shownAtLogOut, false))
        showFromTray();
}

void TMainForm::logOutWithSession()
{
    if (!m_controller.logOut())  // the rows are forgotten: no folder name stays on screen
        return;
    m_outsideTimer.stop();
    m_watcher.reset();  // hand-offs wait for the password, as at the start
    m_releaseTimer.stop();
    m_pressedKey = 0;  // a key held over the lock acts on nothing
    ApplyDropAcceptance();
    // Boxes first: each runs its own event loop, which must end before the windows go. A refusal
    // is the answer nobody can regret.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(window); box && box->isVisible())
            box->reject();
    Q_EMIT loggedOut();
    m_shownAtLogOut = isVisible() && !isMinimized();
    hide();
    updateTrayItems();
    // The log-in's window may still wait for its deferred delete: a new one.
    if (!m_passwordWindow || !m_passwordWindow->isVisible())
        openPasswordWindow(false);
}

void TMainForm::ApplyDropAcceptance()
{
    setAcceptDrops(loggedIn() && options().appectDir);
    m_listView->setAcceptsFileDrops(acceptDrops());
}

void ConnectPasswordChange(TMainForm& main, TFormNewPW& newPassword)
{
    QObject::connect(&main, &TMainForm::passwordChangeRequested, &newPassword, &TFormNewPW::openFor,
                     Qt::UniqueConnection);
}

void ConnectMainWindows(TMainForm& main, TFormOptions& options, TFormBrowDir& browser)
{
    for (const auto signal : {&TMainForm::optionsApplied, &TMainForm::browserRequested, &TMainForm::loggedOut})
        QObject::disconnect(&main, signal, nullptr, nullptr);
    QObject::disconnect(&main, &TMainForm::optionsRequested, nullptr, nullptr);
    main.dirListView()->setBrowserTree(browser.tree());
    QObject::connect(&main, &TMainForm::optionsRequested, &options, &TFormOptions::edit);
    QObject::connect(&main, &TMainForm::optionsApplied, &options, &QWidget::close);
    QObject::connect(&main, &TMainForm::browserRequested, &browser, &TFormBrowDir::showBrowser);
    const auto closeIfShown = [](QWidget* window) {
        if (window->isVisible())
            window->close();
    };
    QObject::connect(&main, &TMainForm::loggedOut, &options, [&options, closeIfShown] { closeIfShown(&options); });
    QObject::connect(&main, &TMainForm::loggedOut, &browser, [&browser, closeIfShown] { closeIfShown(&browser); });
    QObject::connect(&options, &TFormOptions::optionsChosen, &main, &TMainForm::applyOptions, Qt::UniqueConnection);
    QObject::connect(&options, &TFormOptions::closed, &main, &TMainForm::optionsWindowClosed, Qt::UniqueConnection);
    QObject::connect(&browser, &TFormBrowDir::folderChosen, &main, &TMainForm::addChosenFolder, Qt::UniqueConnection);
}

void TMainForm::optionsWindowClosed()
{
    setEnabled(true);
}

void TMainForm::addChosenFolder(const std::string& path)
{
    m_controller.add({path}, options().jiaMiNow);
}

void TMainForm::applyOptions(const store::Options& chosen)
{
    const bool saved = m_controller.applyOptions(chosen);
    ApplyDropAcceptance();
    if (saved)
        Q_EMIT optionsApplied();  // else the window stays, and the user sees why
}

namespace {

// Taken whole: a path too long to store is refused with its message, where a shortened one would
// name another folder.
std::vector<std::string> localPaths(const QList<QUrl>& urls)
{
    std::vector<std::string> paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    return paths;
}

}  // namespace

void TMainForm::dropFiles(const QList<QUrl>& urls)
{
    m_controller.addAsOptionsSay(localPaths(urls));
}

void TMainForm::openBrowser()
{
    Q_EMIT browserRequested();
}

void TMainForm::openOptions()
{
    if (!loggedIn())
        return;
    setEnabled(false);
    Q_EMIT optionsRequested(options());
    m_controller.saveOptions();  // the file gets the values as they are before any change
}

bool TMainForm::isFileManagerDrop(const QDropEvent* event) const
{
    // Only a file manager's drop (no source in this program): a folder dragged from the
    // browser's tree adds nothing outside the list.
    return acceptDrops() && !event->source() && event->mimeData()->hasUrls();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (isFileManagerDrop(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    if (!isFileManagerDrop(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropFiles(event->mimeData()->urls());
}

void TMainForm::AddFolder(const std::string& path, bool lockNow)
{
    m_controller.add({path}, lockNow);
}

void TMainForm::openRescue()
{
    m_rescue = std::make_unique<TFormRescue>(m_services.fs, m_services.commandLine.argument(1), nullptr,
                                             [this](const std::vector<app::LockedFolder>& found) {
                                                 return app::FindListed(m_services.fs, m_owner.context().notifier,
                                                                        m_services.settings.lineKey, m_services.exeDir,
                                                                        found);
                                             });
    connect(m_rescue.get(), &TFormRescue::finished, this, &TMainForm::addRescuedFolders);
    m_rescue->show();
    m_rescue->start();
}

void TMainForm::addRescuedFolders(const std::vector<app::LockedFolder>& chosen)
{
    m_services.endTool(m_controller.addRescued(chosen));
}

store::Rows TMainForm::selectedRows() const
{
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : m_listView->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    return store::Rows::at(list(), rows);
}

void TMainForm::lockSelected()
{
    m_controller.lock(selectedRows());
}

void TMainForm::unlockSelected()
{
    m_controller.unlock(selectedRows());
}

void TMainForm::lockAll()
{
    m_controller.lockAll();
    if (loggedIn())
        m_listView->clearSelection();
}

void TMainForm::unlockAll()
{
    m_controller.unlockAll();
    if (loggedIn())
        m_listView->clearSelection();
}

void TMainForm::removeSelected()
{
    m_controller.remove(selectedRows());
}

void TMainForm::toggleByKey()
{
    m_controller.toggle(selectedRows());
}

void TMainForm::toggleByDoubleClick()
{
    if (!loggedIn())
        return;
    m_controller.toggle(selectedRows());
    m_controller.saveOptions();
}

void TMainForm::openWebSite()
{
    config::OpenDocument(m_services.opener, m_services.product.homePage);
}

void TMainForm::writeEmail()
{
    config::OpenDocument(m_services.opener, "mailto:" + m_services.product.supportEmail);
}

void TMainForm::openHelp()
{
    config::OpenDocument(m_services.opener, m_services.resourceDir + m_services.product.helpFile);
}

void TMainForm::minimizeWindow()
{
    // Without a tray to come back from, the task bar keeps the window reachable.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

void TMainForm::showFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::closeFromTray()
{
    if (!trayItem(SW)->isEnabled()) {
        // The first showing is not over: nothing is saved, and the pause it may be in ends.
        m_closedInPause = m_firstShow;
        m_services.endTool(0);
        return;
    }
    close();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_listView)
        listKeyEvent(event);
    return ShapedWindow::eventFilter(watched, event);
}

void TMainForm::listKeyEvent(QEvent* event)
{
    // The list acts on a release only when it received that key's press itself: the release of
    // an Enter pressed at log-in or in a box belongs to someone else. A held key repeats as pairs
    // of release and press with one time stamp; Qt marks only some of them as auto-repeat, so a
    // release waits a moment for the press of its pair before it counts.
    const auto isCommandKey
        = [](int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete; };
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat())
            break;
        if (m_releaseTimer.isActive()) {
            m_releaseTimer.stop();
            if (key->key() == m_pressedKey && m_releaseTime != 0 && key->timestamp() == m_releaseTime)
                break;  // the second half of a repeat: the key is still held
            actOnKeyRelease();
        }
        m_pressedKey = isCommandKey(key->key()) ? key->key() : 0;
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat() || key->key() != m_pressedKey || !isCommandKey(key->key()))
            break;
        m_releaseTime = key->timestamp();
        m_releaseTimer.start();
        break;
    }
    case QEvent::FocusOut:
    case QEvent::Hide:
        if (!m_releaseTimer.isActive())
            m_pressedKey = 0;  // its release will go elsewhere
        break;
    default:
        break;
    }
}

void TMainForm::actOnKeyRelease()
{
    const int key = std::exchange(m_pressedKey, 0);
    if (key == Qt::Key_Delete)
        removeSelected();
    else if (key != 0)
        toggleByKey();
}

bool TMainForm::event(QEvent* event)
{
    if (event->type() == TempLstEvent || event->type() == ReloadEvent) {
        handOffEvent(event->type());
        return true;
    }
    return ShapedWindow::event(event);
}

void TMainForm::handOffEvent(QEvent::Type type)
{
    if (!loggedIn())
        return;  // posted before a log-out: the request stays for the next log-in's watcher
    // A box of a handler runs its own event loop, where the watcher's next posts arrive: they wait
    // until the handler is done, and then run once.
    if (m_inHandOff) {
        (type == TempLstEvent ? m_tempLstWaiting : m_reloadWaiting) = true;
        return;
    }
    m_inHandOff = true;
    if (type == TempLstEvent)
        m_controller.takeHandOff();
    else
        m_controller.takeReloadSignal();
    m_inHandOff = false;
    for (bool* waiting : {&m_tempLstWaiting, &m_reloadWaiting}) {
        if (*waiting) {
            *waiting = false;
            QCoreApplication::postEvent(this, new QEvent(waiting == &m_tempLstWaiting ? TempLstEvent : ReloadEvent));
        }
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    m_controller.exit(m_skinName.toStdString());
    m_tray->hide();
    m_outsideTimer.stop();
    m_watcher.reset();
    event->accept();
    m_services.endTool(0);
}

}  // namespace cm::ui
