/*
 * Drives the main, options, password-change and folder-browser windows through synthetic
 * drag-and-drop events and button clicks, then checks the folder list, the stored states,
 * filesystem writes and message boxes that result. WindowsTest builds the windows and wires them
 * together in its constructor, and logInWith writes options to disk before logging in, so a test
 * calls it before it expects drops to be taken. dropPaths sends a drag-enter and then a drop,
 * stopping after the enter when it is refused. Some tests replace the list view's runDrag and
 * sourceOf hooks to choose where a drag ends or where a drop seems to come from.
 */
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QTest>
#include <QTreeView>

#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/Messages.h"
#include "support/UiFixture.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/SkinCheckBox.h"
#include "ui/main/DirListView.h"
#include "ui/main/TFormBrowDir.h"
#include "ui/main/UnitMainForm.h"
#include "ui/options/TFormOptions.h"
#include "ui/password/TFormNewPW.h"
#include "ui/password/TFormPassWord.h"

namespace cm::ui {
namespace {

// Short names for the two stored state words, so expected state lists read as {E, E, E}.
const std::string D(store::kStateDecrypted), E(store::kStateEncrypted);

class WindowsTest : public test::UiFixture {
protected:
    // The members are already built when this body runs. The default password is written first so
    // that logIn can succeed, and then the main window is wired to the options, browser and
    // password-change windows.
    WindowsTest()
    {
        writeDefaultPassword();
        ConnectMainWindows(main, options, browser);
        ConnectPasswordChange(main, newPassword);
    }

    // The options are saved before login so that the main window reads them when it logs in. Tests
    // that need a flag off pass a changed copy of the defaults.
    void logInWith(const store::Options& stored = store::Options::defaults())
    {
        store::SaveOptions(ctx, stored, optionsFile());
        logIn(main);
    }

    /// Sends a file manager's drag and drop of these paths to a widget; returns whether the
    /// drag was accepted.
    static bool dropPaths(QWidget* target, const std::vector<std::string>& paths)
    {
        // Both events hold the address of this stack object, so it must outlive both sendEvent
        // calls.
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        mime.setUrls(urls);
        // Using the centre keeps the point inside the widget whatever its size.
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A refused enter sends no drop, as in a real drag; returning false is how tests see the
        // refusal.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // True only means the enter was accepted; what the drop did is checked through the list,
        // the disk and the boxes.
        return true;
    }

    // Members are constructed in declaration order, before the fixture constructor's body connects
    // them.
    TFormNewPW newPassword{services};
    TMainForm main{services, owner};
    TFormOptions options;
    TFormBrowDir browser;
};

TEST_F(WindowsTest, DroppedFoldersAreAddedAndLockedAtOnceWithOneSave)
{
    logInWith();
    const std::string a = dir.makeDir("A"), b = dir.makeDir("B"), c = dir.makeDir("C");
    const std::string file = dir.writeFile("note.txt", "x");
    // Counting from here leaves out the writes done at login, so only the drop's saves are
    // measured.
    const int writesBefore = fs.writes;
    for (QWidget* target : {static_cast<QWidget*>(&main)}) {
        // The file between the folders checks that a non-folder is skipped while the folders
        // around it are still taken.
        ASSERT_TRUE(dropPaths(target, {a, file, b, c}));
    }
    ASSERT_EQ(main.list().size(), 3u) << "the file is skipped without a message";
    EXPECT_EQ(storedStates(), (std::vector<std::string>{E, E, E}));
    // A locked folder shows on disk under its path with ".." appended.
    EXPECT_TRUE(fs.directoryExists(a + ".."));
    EXPECT_EQ(fs.writes - writesBefore, 1) << "one save after the whole drop";
    EXPECT_TRUE(boxes.texts.empty());

    // Onto the list itself, with two listed folders among them: one box naming both.
    const std::string d = dir.makeDir("D");
    // A and B are already listed, so only D is added, and one box names both duplicates in drop
    // order.
    ASSERT_TRUE(dropPaths(main.listView()->viewport(), {a, d, b}));
    EXPECT_EQ(main.list().size(), 4u);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"   the folder is exist in the list.\n" + a + "\n" + b});
}

TEST_F(WindowsTest, DroppedPathsAreTakenWholeNeverCutToAnotherFolder)
{
    logInWith();  // dropped folders are locked at once
    struct Case {
        std::size_t length;
        bool listed;
    };
    // Beside each dropped folder lies the folder its first 254 bytes name.
    for (const Case& c : {Case{255, true}, Case{256, false}, Case{270, false}}) {
        test::TempDir parent;
        // The parent's length is subtracted so that the returned path is exactly c.length bytes,
        // as the assertion below checks.
        const std::size_t name = c.length - parent.path().size();
        const std::string dropped = parent.makeDir(std::string(name, 'x'));
        // The cut name is shorter by the overflow past 254. For example, with length 256 and a
        // 20-byte parent, the dropped name has 236 characters and the cut name 234, so the cut
        // path is 254 bytes.
        const std::string cut = parent.makeDir(std::string(name - (c.length - 254), 'x'));
        ASSERT_EQ(dropped.size(), c.length);
        ASSERT_EQ(cut, dropped.substr(0, 254));
        // The boxes and the row count are reset for each case, so each case's checks see only its
        // own drop.
        boxes.texts.clear();
        const std::size_t rows = main.list().size();

        // Even a path that is too long passes the drag-enter; the refusal only shows after the
        // drop.
        ASSERT_TRUE(dropPaths(&main, {dropped}));
        // Locking the 254-byte folder would mean the dropped path had been truncated before use.
        EXPECT_TRUE(fs.directoryExists(cut)) << c.length << ": the cut path's folder is left alone";
        if (c.listed) {
            ASSERT_EQ(main.list().size(), rows + 1) << c.length;
            EXPECT_EQ(main.list()[rows].path(), dropped);
            EXPECT_TRUE(fs.directoryExists(dropped + ".."));
            EXPECT_TRUE(boxes.texts.empty());
        } else {
            EXPECT_EQ(main.list().size(), rows) << c.length;
            EXPECT_TRUE(fs.directoryExists(dropped)) << c.length << ": nothing is locked";
            EXPECT_EQ(boxes.texts,
                      std::vector<std::string>{std::string(store::messages::kPathTooLong) + "\n" + dropped});
        }
    }
}

TEST_F(WindowsTest, DropsAreRefusedBeforeLoginAndWhileTheOptionIsOff)
{
    const std::string a = dir.makeDir("A");
    // Before login the drag-enter itself is refused.
    EXPECT_FALSE(dropPaths(&main, {a})) << "no drops before login";

    store::Options stored = store::Options::defaults();
    // appectDir is the flag that allows dropped folders; with it off, both the window and the list
    // viewport refuse the enter.
    stored.appectDir = false;
    logInWith(stored);
    EXPECT_FALSE(dropPaths(&main, {a}));
    EXPECT_FALSE(dropPaths(main.listView()->viewport(), {a}));

    // Switched on in the options window: the same drop is taken.
    main.findChild<ImageButton*>(QStringLiteral("suiImageButton9"))->click();
    ASSERT_TRUE(options.isVisible());
    EXPECT_FALSE(main.isEnabled());
    options.canAppectDir()->click();
    // Button2 is the options window's OK; it applies the toggled flag and enables the main window
    // again.
    options.findChild<ImageButton*>(QStringLiteral("Button2"))->click();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(dropPaths(&main, {a}));
    EXPECT_EQ(main.list().size(), 1u);
}

TEST_F(WindowsTest, RowsDraggedOutAreRemovedAndRowsDroppedBackStay)
{
    logInWith();
    const std::string a = dir.makeDir("A"), b = dir.makeDir("B");
    ASSERT_TRUE(dropPaths(&main, {a, b}));  // both locked at once
    DirListView* view = main.dirListView();
    QObject* target = nullptr;
    // runDrag replaces the real drag loop and returns the object the drag ended on, which each
    // step sets through target.
    view->runDrag = [&](QDrag&) { return target; };
    const auto dragRow = [&](int row) {
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
        view->startDrag(Qt::MoveAction);  // what a mouse drag of the selection starts
        QTest::mouseRelease(view->viewport(), Qt::LeftButton);
    };

    // A row released over the list's own viewport is kept.
    target = view->viewport();
    dragRow(0);
    EXPECT_EQ(main.list().size(), 2u) << "released over the list: kept";

    // A row released over the main window is removed, and its folder is unlocked before removal,
    // so A exists under its plain name.
    target = &main;  // the background picture
    dragRow(0);
    ASSERT_EQ(main.list().size(), 1u);
    EXPECT_TRUE(fs.directoryExists(a)) << "removed rows are unlocked first";
    EXPECT_EQ(storedStates(), std::vector<std::string>{E});

    // A null target, meaning no one took the drag, also removes the row and unlocks its folder.
    target = nullptr;  // outside the window, where nothing took it
    dragRow(0);
    EXPECT_TRUE(main.list().empty());
    EXPECT_TRUE(fs.directoryExists(b));
}

TEST_F(WindowsTest, BrowserAddsTheSelectedFolderByOkOrByDrag)
{
    store::Options stored = store::Options::defaults();
    logInWith(stored);
    const std::string a = dir.makeDir("Pick me");
    const std::string b = dir.makeDir("Drag me");

    main.findChild<ImageButton*>(QStringLiteral("suiImageButton7"))->click();
    ASSERT_TRUE(browser.isVisible());
    EXPECT_TRUE(main.isEnabled()) << "the browser leaves the main window usable";
    // These fixed pixel sizes pin the browser's layout.
    EXPECT_EQ(browser.size(), QSize(393, 370));
    EXPECT_EQ(browser.tree()->geometry(), QRect(12, 32, 369, 289));
    browser.selectPath(QString::fromStdString(a));
    ASSERT_EQ(browser.selectedPath(), a);
    // Writes are counted from here so that the OK click's save is measured alone.
    const int writesBefore = fs.writes;
    // Button1 is the browser's OK; it adds the selected folder and hides the browser.
    browser.findChild<ImageButton*>(QStringLiteral("Button1"))->click();
    EXPECT_FALSE(browser.isVisible());
    ASSERT_EQ(main.list().size(), 1u);
    EXPECT_EQ(main.list()[0].stateWord(), E) << "locked at once, as the option says";
    EXPECT_EQ(fs.writes, writesBefore + 1) << "saved at once, so that another process cannot undo it";

    // A drag from the tree onto the list adds the tree's folder and saves.
    browser.showBrowser();
    browser.selectPath(QString::fromStdString(b));
    DirListView* view = main.dirListView();
    // sourceOf reports where a drop came from; returning the tree's viewport makes the drop count
    // as a drag from the browser.
    view->sourceOf = [&](const QDropEvent*) -> const QObject* { return browser.tree()->viewport(); };
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(b))});
    // This is built by hand at (5, 5) instead of through dropPaths; the enter must be accepted
    // before the drop is sent.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_EQ(main.list().size(), 2u);
    EXPECT_EQ(storedStates(), (std::vector<std::string>{E, E}));

    // Nothing selected, or the file-system root: nothing is added, the window closes.
    browser.tree()->selectionModel()->clearSelection();
    browser.findChild<ImageButton*>(QStringLiteral("Button1"))->click();
    browser.showBrowser();
    browser.selectPath(QStringLiteral("/"));
    browser.findChild<ImageButton*>(QStringLiteral("Button1"))->click();
    EXPECT_FALSE(browser.isVisible());
    EXPECT_EQ(main.list().size(), 2u);
}

/// Points $HOME at another folder for the life of the guard.
class HomeFolder {
public:
    // The old value is saved before it is overwritten, so that the destructor can put it back.
    explicit HomeFolder(const std::string& path)
        : m_saved(qgetenv("HOME"))
    {
        qputenv("HOME", QByteArray::fromStdString(path));
    }
    ~HomeFolder() { qputenv("HOME", m_saved); }

private:
    QByteArray m_saved;
};

TEST_F(WindowsTest, BrowserOpensWithNothingSelectedSoOkAtOnceAddsNothing)
{
    store::Options stored = store::Options::defaults();
    stored.jiaMiNow = false;  // whatever goes wrong, no folder is locked
    logInWith(stored);
    // The browser used to open on the home folder, selected: a throwaway home, set before the
    // browser exists, stands in for the real one.
    const std::string home = dir.makeDir("home");
    const HomeFolder homeGuard(home);
    TFormBrowDir fresh;
    // The fresh browser replaces the fixture's browser in the wiring. The scope guard wires the
    // fixture's browser back when the test ends, even when an ASSERT returns early.
    ConnectMainWindows(main, options, fresh);
    const auto rewire = qScopeGuard([&] { ConnectMainWindows(main, options, browser); });
    const std::string a = dir.makeDir("A");
    ImageButton* ok = fresh.findChild<ImageButton*>(QStringLiteral("Button1"));
    ImageButton* cancel = fresh.findChild<ImageButton*>(QStringLiteral("Button2"));
    QTreeView* tree = fresh.tree();
    const int writesBefore = fs.writes;

    // The second opening follows a pick that was cancelled: it is forgotten.
    for (const char* opening : {"first opening", "after a cancelled pick"}) {
        SCOPED_TRACE(opening);
        main.findChild<ImageButton*>(QStringLiteral("suiImageButton7"))->click();
        ASSERT_TRUE(fresh.isVisible());
        EXPECT_TRUE(tree->selectionModel()->selectedRows().isEmpty());
        EXPECT_EQ(fresh.selectedPath(), "");

        // The root is the one top item: open, with no arrow, and it stays open.
        EXPECT_FALSE(tree->rootIsDecorated());
        ASSERT_EQ(tree->model()->rowCount(tree->rootIndex()), 1);
        const QModelIndex root = tree->model()->index(0, 0, tree->rootIndex());
        EXPECT_EQ(root.data(QFileSystemModel::FilePathRole).toString(), QDir::rootPath());
        EXPECT_TRUE(tree->isExpanded(root));
        // Collapsing is attempted only to check that the root stays expanded anyway.
        tree->collapse(root);
        EXPECT_TRUE(tree->isExpanded(root));

        ok->click();
        EXPECT_FALSE(fresh.isVisible());
        EXPECT_TRUE(main.list().empty());
        EXPECT_EQ(fs.writes, writesBefore) << "nothing saved";

        fresh.showBrowser();
        fresh.selectPath(QString::fromStdString(a));
        cancel->click();
    }
    EXPECT_TRUE(boxes.texts.empty());
}

// This test has no fixture, so no windows are connected and no login happens.
TEST(BrowserWindowTest, ReadsTheFileSystemOnlyOnceItIsShown)
{
    // Start-up makes the browser with the other windows; its model starts threads and reads "/".
    cm::ui::TFormBrowDir browser;
    // The tree has no model until the browser is first shown.
    EXPECT_EQ(browser.tree()->model(), nullptr);
    EXPECT_EQ(browser.selectedPath(), "");
    browser.selectPath(QStringLiteral("/"));  // nothing to pick from yet, and no crash
    browser.showBrowser();
    EXPECT_NE(qobject_cast<QFileSystemModel*>(browser.tree()->model()), nullptr);
    browser.close();
}

TEST_F(WindowsTest, BrowserTreeDrawsFolderIcons)
{
    browser.showBrowser();
    const QAbstractItemModel* model = browser.tree()->model();
    const auto* files = qobject_cast<const QFileSystemModel*>(model);
    ASSERT_NE(files, nullptr);
    for (const QString& path : {QDir::rootPath(), QString::fromStdString(dir.path())}) {
        SCOPED_TRACE(path.toStdString());
        const QIcon icon = files->index(path).data(Qt::DecorationRole).value<QIcon>();
        // The icon is rendered at 16x16 or larger, so even a tiny icon size leaves enough pixels
        // to count.
        const QImage picture = icon.pixmap(browser.tree()->iconSize().expandedTo({16, 16})).toImage();
        ASSERT_FALSE(picture.isNull());
        // A pixel counts as inked when its alpha is above 128. More than a quarter must be inked;
        // at 16x16 that is over 64 of 256 pixels.
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += qAlpha(picture.pixel(x, y)) > 128;
        EXPECT_GT(inked, picture.width() * picture.height() / 4) << "a folder is drawn, not a blank";
    }
    browser.close();
}

TEST_F(WindowsTest, OptionsWindowMapsItsBoxesCrossedAndCancelKeepsTheRecord)
{
    store::Options stored = store::Options::defaults();
    stored.reName = true;
    stored.disguiseName = "Fonts";
    stored.showTip = true;
    stored.jiaMi = true;  // shown by the box named O_CB_JieMiAllDir
    logInWith(stored);
    main.findChild<ImageButton*>(QStringLiteral("suiImageButton9"))->click();
    EXPECT_EQ(options.size(), QSize(286, 187));
    // The boxes map crossed: jieMiAllDir shows jiaMi and jiaMiAllDir shows jieMi, which is why
    // only the second box is checked here.
    EXPECT_TRUE(options.canAppectDir()->isChecked());
    EXPECT_FALSE(options.jiaMiAllDir()->isChecked());
    EXPECT_TRUE(options.jieMiAllDir()->isChecked());
    EXPECT_TRUE(options.jiaMiNow()->isChecked());
    EXPECT_EQ(options.jiaMiAllDir()->geometry(), QRect(21, 72, 249, 19));

    options.jiaMiAllDir()->click();  // sets JieMi
    options.jiaMiNow()->click();
    options.findChild<ImageButton*>(QStringLiteral("Button1"))->click();  // Cancel
    // Cancel leaves the main window's options equal to the stored record.
    EXPECT_EQ(main.options(), stored);
    EXPECT_TRUE(main.isEnabled());

    main.findChild<ImageButton*>(QStringLiteral("suiImageButton9"))->click();
    EXPECT_FALSE(options.jiaMiAllDir()->isChecked()) << "set afresh at every showing";
    options.jiaMiAllDir()->click();
    options.jieMiAllDir()->click();
    options.findChild<ImageButton*>(QStringLiteral("Button2"))->click();  // OK
    store::Options expected = stored;
    expected.jieMi = true;
    expected.jiaMi = false;
    EXPECT_EQ(main.options(), expected) << "only the four flags change";
    store::Options onDisk;
    // The file on disk must match as well, so OK both updates the main window and saves.
    store::LoadOptions(ctx, onDisk, optionsFile());
    EXPECT_EQ(onDisk, expected);
}

TEST_F(WindowsTest, OptionsButtonWritesTheFileBeforeAnyChange)
{
    logInWith();
    // The options file is deleted first, so finding it after the click shows that opening the
    // window wrote it.
    fs.deleteFile(optionsFile());
    main.findChild<ImageButton*>(QStringLiteral("suiImageButton9"))->click();
    EXPECT_TRUE(fs.fileExists(optionsFile()));
    // Button1 is Cancel here; it closes the options window without changes.
    options.findChild<ImageButton*>(QStringLiteral("Button1"))->click();
}

TEST_F(WindowsTest, MinimiseAndShowWindowWithTheWholeListCommandsWhileHidden)
{
    logInWith();
    const std::string a = dir.makeDir("A");
    // With jiaMiNow off, the drop lists A without locking it, so the tray's EA command is what
    // locks it later.
    main.options().jiaMiNow = false;
    ASSERT_TRUE(dropPaths(&main, {a}));
    // suiImageButton1 hides or minimises the main window; either state is accepted.
    main.findChild<ImageButton*>(QStringLiteral("suiImageButton1"))->click();
    EXPECT_TRUE(main.isHidden() || main.isMinimized());

    main.trayItem(TMainForm::EA)->trigger();  // while hidden
    EXPECT_EQ(storedStates(), std::vector<std::string>{E});

    main.trayItem(TMainForm::SW)->trigger();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.isMinimized());
    QCoreApplication::sendPostedEvents();  // what the showing queued has run
    EXPECT_EQ(main.passwordWindow(), nullptr) << "a later showing asks for no password";
    EXPECT_TRUE(main.trayItem(TMainForm::EA)->isEnabled());
}

TEST_F(WindowsTest, FailedSaveInAWindowEventShowsTheErrorAndTheToolGoesOn)
{
    logInWith();
    const std::string a = dir.makeDir("A");
    // The next write fails with ENOSPC, so the drop's save shows the system's error text in
    // exactly one error box.
    fs.failWrite(1, ENOSPC);
    ASSERT_TRUE(dropPaths(&main, {a}));
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_NE(boxes.errors[0].find("No space left on device"), std::string::npos) << boxes.errors[0];
    // lockAll saves again, and that save succeeds, so the stored state ends locked.
    main.lockAll();  // the next save works again
    EXPECT_EQ(storedStates(), std::vector<std::string>{E});
}

}  // namespace
}  // namespace cm::ui
