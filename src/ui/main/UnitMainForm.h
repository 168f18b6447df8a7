#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/Prompts.h"
#include "app/Rescue.h"
#include "store/DirList.h"
#include "store/ListOwner.h"
#include "store/Options.h"
#include "store/StoreContext.h"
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

/// The main window: the protected-folder list and its commands, the options record, the tray
/// icon, the hand-off events and the exit sequence.
class TMainForm final : public ShapedWindow {
    Q_OBJECT

public:
    /// Events the watcher posts when a hand-off request or the reload signal waits.
    static const QEvent::Type TempLstEvent;
    static const QEvent::Type ReloadEvent;

    /// Tray menu positions.
    enum TrayItem { SW = 0, EA = 2, DA = 3, CS = 5 };

    /// Runs the creation steps: tray items disabled, caption, the command-line password window
    /// when this run is one, the skin.
    TMainForm(WindowServices& services, TFormNewPW& newPassword, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Routines the other windows call.
    void StartAfterLogin();
    /// Adds a folder, made absolute and clean first; an already listed one is selected instead,
    /// with a message.
    void AddFolder(const std::string& path, bool lockNow);
    /// Another list owner of this process saved the list (the lock with the session): after
    /// log-in the rows are read again.
    void listChangedOutside();
    /// The session locked: back to the state before the password (unless the settings say
    /// otherwise). Every window of ours goes, the rows are forgotten, the list's commands do
    /// nothing, and the password window comes back.
    void logOutWithSession();
    void RunVerb(const std::string& verb, const std::string& path);
    /// After the password of a command-line Rescue: the search window, then the rows it chose.
    void openRescue();
    void addRescuedFolders(const std::vector<app::LockedFolder>& chosen);
    void ApplyDropAcceptance();

    /// The windows the Add and Options buttons open (created after this one); what they report
    /// comes back through their signals.
    void setWindows(TFormOptions* options, TFormBrowDir* browser);
    /// The options window's OK: the record takes the flags and is saved.
    void applyOptions(const store::Options& chosen);
    void optionsWindowClosed();
    /// The browser's OK: the folder is added (and locked when the options say so).
    void addChosenFolder(const std::string& path);

    // Drag and drop.
    /// Files and folders dropped from a file manager: each local name is added (locked at once
    /// when the options say so), then the list is saved once.
    void dropFiles(const QList<QUrl>& urls);
    /// A folder dragged from the browser's tree onto the list.
    void dropFromBrowser();

    // For the other windows: the routines with their errors shown.
    bool AddFolderGuarded(const std::string& path, bool lockNow);
    bool saveOptionsGuarded();

    store::Options& options() { return m_options; }
    store::DirList& list() { return m_list; }
    bool loggedIn() const { return m_loggedIn; }
    bool acceptsDrops() const { return acceptDrops(); }
    QAction* trayItem(TrayItem item) const;
    QMenu* trayMenu() const;
    QTreeView* listView() const;
    DirListView* dirListView() const { return m_listView; }
    TFormPassWord* passwordWindow() const;
    SkinEngine& skinEngine() { return *m_skin; }
    const QString& currentSkinName() const { return m_skinName; }

    // The commands of the buttons, keys and tray menu.
    void lockSelected();
    void unlockSelected();
    void lockAll();
    void unlockAll();
    void removeSelected();
    void toggleByKey();
    void toggleByDoubleClick();
    void openWebSite();
    void writeEmail();
    void openHelp();
    void showFromTray();
    void minimizeWindow();
    void closeFromTray();
    void openBrowser();
    void openOptions();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool isFileManagerDrop(const QDropEvent* event) const;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void buildTray();
    void firstShowing();
    void openPasswordWindow(bool commandLineMode);
    void handOffEvent(QEvent::Type type);
    void listKeyEvent(QEvent* event);
    void actOnKeyRelease();
    void handleTempLst();
    void handleReload();
    void saveOptions();
    std::string optionsFile() const;
    /// Runs a list command and saves: refused before login, errors shown, the view refreshed.
    void listCommand(const std::function<void()>& command);
    /// Changes the list through its owner (locked, caught up with the disk, saved); errors and
    /// messages are shown once the lock is released. Returns whether it ran through.
    bool editList(const std::function<void()>& work);
    void refresh();
    void updateTrayItems();
    /// Closes again, and names, locked folders opened outside the tool while it is logged in.
    void watchOpenedOutside();

    WindowServices& m_services;
    TFormNewPW& m_newPassword;
    app::PromptsNotifier m_notifier;  // the store's messages, shown as boxes
    store::ListOwner m_owner;
    store::DirList& m_list;  // the owner's rows, shown by the list view
    const store::StoreContext& m_ctx;  // messages held while the list file is locked
    store::Options m_options;  // all off until login
    QString m_skinName;
    bool m_firstShow = true;
    bool m_closedInPause = false;  ///< Close chosen from the tray before the first showing ended
    bool m_loggedIn = false;
    bool m_loggedInBefore = false;  ///< the start's command-line request has run
    bool m_shownAtLogOut = false;  ///< the window was on screen when the session logged it out
    bool m_closingOpened = false;  ///< a close of folders opened outside is under way (its box)
    QTimer m_outsideTimer;
    int m_pressedKey = 0;  // a command key whose press the list received, until its release
    QTimer m_releaseTimer;  // a release waits for the press of a repeat pair
    unsigned long m_releaseTime = 0;
    bool m_inHandOff = false;  // a hand-off handler is running (maybe inside a box)
    bool m_tempLstWaiting = false;
    bool m_reloadWaiting = false;

    DirListView* m_listView = nullptr;
    TFormOptions* m_optionsWindow = nullptr;
    TFormBrowDir* m_browser = nullptr;
    DirListModel* m_model = nullptr;
    std::unique_ptr<SkinPopupMenu> m_trayMenu;
    QSystemTrayIcon* m_tray = nullptr;
    QTimer m_timerSplash;
    QPointer<TFormPassWord> m_passwordWindow;
    std::unique_ptr<TFormRescue> m_rescue;
    std::unique_ptr<SkinEngine> m_skin;
    std::unique_ptr<app::SeeFile> m_watcher;  // last: stops before anything it posts to goes
};

}  // namespace cm::ui
