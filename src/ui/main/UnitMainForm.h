#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/MainController.h"
#include "app/Rescue.h"
#include "store/DirList.h"
#include "store/ListOwner.h"
#include "store/Options.h"
#include "ui/WindowServices.h"
#include "ui/controls/ShapedWindow.h"

class QAction;
class QSystemTrayIcon;
class QTreeView;

namespace cm::app {
class SeeFile;
}

namespace cm::ui {

class DirListModel;
class DirListView;
class ImageButton;
class TFormBrowDir;
class TFormOptions;
class SkinEngine;
class SkinPopupMenu;
class TFormNewPW;
class TFormPassWord;
class TFormRescue;

/// The main window: the list's view, the picture buttons, the tray icon, the skin, the hand-off
/// events and the password window. What the commands do is the controller's (app::MainController);
/// the window passes the rows the user chose and shows the list's owner's changes. It holds no
/// other window: the options window and the browser answer its signals (ConnectMainWindows).
class TMainForm final : public ShapedWindow {
    Q_OBJECT

public:
    /// Events the watcher posts when a hand-off request or the reload signal waits.
    static const QEvent::Type TempLstEvent;
    static const QEvent::Type ReloadEvent;

    /// Tray menu positions.
    enum TrayItem { SW = 0, EA = 2, DA = 3, CS = 5 };

    /// Runs the creation steps: tray items disabled, caption, the command-line password window
    /// when this run is one, the skin. owner: the process's one list owner.
    TMainForm(WindowServices& services, store::ListOwner& owner, QWidget* parent = nullptr);
    ~TMainForm() override;

    /// Adds a folder, made absolute and clean first; an already listed one is selected instead,
    /// with a message.
    void AddFolder(const std::string& path, bool lockNow);
    /// The session locked: back to the state before the password (unless the settings say
    /// otherwise). Every window of ours goes, the rows are forgotten, the list's commands do
    /// nothing, and the password window comes back.
    void logOutWithSession();

    // What the other windows answer (ConnectMainWindows).
    /// The options window's OK: the record takes the flags and is saved.
    void applyOptions(const store::Options& chosen);
    void optionsWindowClosed();
    /// The browser's OK: the folder is added (and locked when the options say so).
    void addChosenFolder(const std::string& path);
    /// Files and folders dropped from a file manager, or a folder from the browser's tree: each
    /// local name is added (locked at once when the options say so), then the list is saved once.
    void dropFiles(const QList<QUrl>& urls);

    // The commands the tray and the keys give, also reached by the tests.
    void lockAll();
    void unlockAll();
    void toggleByKey();

    // What the window shows, for the tests.
    store::Options& options() { return m_controller.options(); }
    const store::DirList& list() const { return m_controller.list(); }
    bool loggedIn() const { return m_controller.loggedIn(); }
    bool acceptsDrops() const { return acceptDrops(); }
    QAction* trayItem(TrayItem item) const;
    QMenu* trayMenu() const;
    QTreeView* listView() const;
    DirListView* dirListView() const { return m_listView; }
    TFormPassWord* passwordWindow() const;

Q_SIGNALS:
    /// The Options button: the options window opens on this record.
    void optionsRequested(const store::Options& options);
    /// The options chosen were saved: the options window closes.
    void optionsApplied();
    /// The Add button: the browser opens.
    void browserRequested();
    /// The session logged the user out: every other window of ours closes.
    void loggedOut();
    /// A password window asks for the change-password window, which comes back to it.
    void passwordChangeRequested(QWidget* passwordWindow);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool isFileManagerDrop(const QDropEvent* event) const;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// After the password: the controller's log-in, then the window's state follows it.
    void StartAfterLogin();
    /// After the password of a command-line Rescue: the search window, then the rows it chose.
    void openRescue();
    void addRescuedFolders(const std::vector<app::LockedFolder>& chosen);
    void ApplyDropAcceptance();

    // The commands of the buttons, keys and tray menu.
    void lockSelected();
    void unlockSelected();
    void removeSelected();
    void toggleByDoubleClick();
    void openWebSite();
    void writeEmail();
    void openHelp();
    void showFromTray();
    void minimizeWindow();
    void closeFromTray();
    void openBrowser();
    void openOptions();

    void buildControls();
    void buildTray();
    void firstShowing();
    void openPasswordWindow(bool commandLineMode);
    void handOffEvent(QEvent::Type type);
    void listKeyEvent(QEvent* event);
    void actOnKeyRelease();
    /// The rows the user selected, for a command.
    store::Rows selectedRows() const;
    void refresh();
    void updateTrayItems();

    WindowServices& m_services;
    store::ListOwner& m_owner;
    app::MainController m_controller;
    std::size_t m_listener = 0;  // the owner's call-back to this window
    QString m_skinName;
    bool m_firstShow = true;
    bool m_closedInPause = false;  ///< Close chosen from the tray before the first showing ended
    bool m_shownAtLogOut = false;  ///< the window was on screen when the session logged it out
    QTimer m_outsideTimer;
    int m_pressedKey = 0;  // a command key whose press the list received, until its release
    QTimer m_releaseTimer;  // a release waits for the press of a repeat pair
    unsigned long m_releaseTime = 0;
    bool m_inHandOff = false;  // a hand-off handler is running (maybe inside a box)
    bool m_tempLstWaiting = false;
    bool m_reloadWaiting = false;

    DirListView* m_listView = nullptr;
    DirListModel* m_model = nullptr;
    std::unique_ptr<SkinPopupMenu> m_trayMenu;
    QSystemTrayIcon* m_tray = nullptr;
    QTimer m_timerSplash;
    QPointer<TFormPassWord> m_passwordWindow;
    std::unique_ptr<TFormRescue> m_rescue;
    std::unique_ptr<SkinEngine> m_skin;
    std::unique_ptr<app::SeeFile> m_watcher;  // last: stops before anything it posts to goes
};

/// Lets the main window's signals open and close the options window and the browser, and their
/// answers reach it; a second call wires the main window to other windows instead.
void ConnectMainWindows(TMainForm& main, TFormOptions& options, TFormBrowDir& browser);
/// Lets the password windows the main window opens reach the change-password window.
void ConnectPasswordChange(TMainForm& main, TFormNewPW& newPassword);

}  // namespace cm::ui
