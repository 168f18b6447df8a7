/*
 * Drives the main window through the fixture's services and checks what reaches disk and the
 * message boxes. Each test builds a TMainForm, connects the fixture's change-password window to it
 * and usually logs in. It then acts through buttons, keys, tray actions or posted events. Results
 * are read back from the list file, the options file, the folders themselves and the recorded
 * boxes. storeFolders must run before the window is built, because login reads the list file it
 * writes. Hand-off and reload work is done later by the window, so those tests post TempLstEvent
 * or ReloadEvent and poll with waitFor.
 */
#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "app/HandOff.h"
#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/Options.h"
#include "support/UiFixture.h"
#include "ui/controls/ImageButton.h"
#include "ui/main/DirListModel.h"
#include "ui/main/UnitMainForm.h"
#include "ui/password/TFormNewPW.h"
#include "ui/password/TFormPassWord.h"

namespace cm::ui {
namespace {

using test::TempDir;

class MainWindowTest : public test::UiFixture {
protected:
    // The constructor runs before each test body, so every test here starts with a password file
    // in place. PasswordWindowTest instead calls it per test, and one of its tests runs without
    // it.
    MainWindowTest() { writeDefaultPassword(); }

    /// Stores a list of folders (made on disk) in the given states.
    std::vector<std::string> storeFolders(const std::vector<std::pair<std::string, std::string>>& folders)
    {
        store::DirList list;
        std::vector<std::string> paths;
        for (const auto& [name, disguise] : folders) {
            paths.push_back(dir.makeDir(name));
            // Every folder is created on disk and starts decrypted; the disguise only matters once
            // it is locked. In ListCommandsActOnTheSelectionAndSave, rows with "" lock to E, while
            // row 1 with "Fonts" locks to B.
            store::AddDir(ctx, list, paths.back(), store::kStateDecrypted, disguise);
        }
        // The list is written before any TMainForm exists, so login loads it. The returned paths
        // keep list order, so paths[i] is the folder in row i.
        store::SaveDirList(ctx, list, itemFile());
        return paths;
    }

    // Replaces the view's selection with whole rows, where each number is a model row in list
    // order. An empty list leaves nothing selected.
    static void select(TMainForm& main, std::initializer_list<int> rows)
    {
        auto* selection = main.listView()->selectionModel();
        // Clearing first keeps a selection made for an earlier command from leaking into the next
        // one.
        selection->clearSelection();
        for (int row : rows)
            selection->select(main.listView()->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    static ImageButton* button(TMainForm& main, const char* name)
    {
        // Looks a button up by object name. The result is null when no such child exists, which
        // the layout test asserts before using it.
        return main.findChild<ImageButton*>(QLatin1String(name));
    }

    // Declared as a fixture member, so it is built before and destroyed after every TMainForm made
    // in a test body.
    TFormNewPW newPassword{services};
};

// Short names for the three state words stored in the list file, used to compare storedStates()
// row by row.
const std::string D(store::kStateDecrypted), E(store::kStateEncrypted), B(store::kStateTypeB);

TEST_F(MainWindowTest, ControlsSitWhereTheyBelong)
{
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    EXPECT_EQ(main.size(), QSize(672, 508));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Zelkor Cindermoor"));
    // These are fixed pixel rectangles, so any move of the list view or window size in the form's
    // layout fails here.
    EXPECT_EQ(main.listView()->geometry(), QRect(32, 136, 603, 272));
    // The state column keeps its width; the path column takes the rest.
    main.show();
    // Column widths are settled only once the view is shown. Column 1 stays at 100 and column 0
    // takes the viewport width less those 100.
    EXPECT_EQ(main.listView()->columnWidth(1), 100);
    EXPECT_EQ(main.listView()->columnWidth(0) + 100, main.listView()->viewport()->width());
    struct Place {
        const char* name;
        QRect geometry;
        const char* hint;
    };
    // Each named button with its exact rectangle and tooltip. An empty hint means the button has
    // no tooltip at all.
    const Place places[] = {
        {"suiImageButton1", {582, 15, 36, 42}, ""},
        {"suiImageButton2", {618, 15, 36, 42}, ""},
        {"suiImageButton3", {347, 57, 55, 55}, "Web"},
        {"suiImageButton5", {502, 57, 55, 55}, "E-Mail"},
        {"suiImageButton6", {577, 57, 55, 55}, "Help"},
        {"suiImageButton7", {123, 73, 54, 54}, "Add a folder"},
        {"suiImageButton8", {186, 73, 54, 54}, "Remove the folder"},
        {"suiImageButton9", {251, 73, 54, 54}, "Options"},
        {"suiImageButton10", {264, 409, 69, 69}, "All encrypt"},
        {"suiImageButton11", {337, 409, 69, 69}, "All decrypt"},
        {"suiImageButton12", {425, 413, 51, 51}, "Encrypt"},
        {"suiImageButton13", {476, 413, 51, 51}, "Decrypt"},
    };
    for (const Place& place : places) {
        ImageButton* found = button(main, place.name);
        // Asserting first stops the loop before a missing button would be dereferenced; the
        // streamed name tells which one failed.
        ASSERT_NE(found, nullptr) << place.name;
        EXPECT_EQ(found->geometry(), place.geometry) << place.name;
        EXPECT_EQ(found->toolTip(), QLatin1String(place.hint)) << place.name;
    }
    main.show();
    // The window's shape comes from its mask. The top-left pixel falls outside it, while (336,
    // 254), half of 672 by 508, falls inside.
    EXPECT_FALSE(main.mask().contains(QPoint(0, 0))) << "the corner is cut away";
    EXPECT_TRUE(main.mask().contains(QPoint(336, 254)));
    // Before any login these three tray items stay disabled while CS is enabled.
    for (auto item : {TMainForm::SW, TMainForm::EA, TMainForm::DA})
        EXPECT_FALSE(main.trayItem(item)->isEnabled());
    EXPECT_TRUE(main.trayItem(TMainForm::CS)->isEnabled());
}

TEST_F(MainWindowTest, LoginLoadsListAndOptionsAndShowsStates)
{
    const auto paths = storeFolders({{"One", ""}, {"Two", "Fonts"}});
    store::Options options = store::Options::defaults();
    // Turned off so that login can be seen to apply the stored options rather than the defaults:
    // acceptsDrops must follow it.
    options.appectDir = false;
    store::SaveOptions(ctx, options, optionsFile());
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    EXPECT_EQ(main.list().size(), 2u);
    // Equality with the saved options proves login read the options file.
    EXPECT_EQ(main.options(), options);
    EXPECT_FALSE(main.acceptsDrops());
    EXPECT_TRUE(main.trayItem(TMainForm::EA)->isEnabled());
    const QAbstractItemModel* model = main.listView()->model();
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QString::fromStdString(paths[0]));
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QStringLiteral("Decrypted"));
    // The path cell carries an icon as well as text.
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::DecorationRole).isNull());
    // The type-B state text is checked against raw UTF-8 bytes followed by a Latin B, independent
    // of any list row.
    EXPECT_EQ(DirListModel::stateText(store::kStateTypeB),
              QString::fromUtf8("\xE7\xB1\xBB\xE5\x9E\x8B"
                                "B"));
}

TEST_F(MainWindowTest, UnlockAllAtLoginWhenTheOptionSaysSo)
{
    const auto paths = storeFolders({{"One", ""}, {"Two", ""}});
    {
        store::DirList list;
        store::LoadDirList(ctx, list, itemFile(), store::kSubItemCount);
        // Locks both folders straight through the store and saves, so the window starts with every
        // row locked on disk.
        store::LockDirs(ctx, list, store::Rows::all().resolve(list), false);
        store::SaveDirList(ctx, list, itemFile());
    }
    store::Options options = store::Options::defaults();
    // With this option set, login unlocks every row.
    options.jieMi = true;
    store::SaveOptions(ctx, options, optionsFile());
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    for (const std::string& path : paths)
        EXPECT_TRUE(fs.directoryExists(path));
    // After the unlock at login both rows are left selected.
    EXPECT_EQ(main.listView()->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(storedStates(), (std::vector<std::string>{D, D})) << "the unlocks are saved at once";

    main.close();  // the exit sequence locks every open row again and saves
    EXPECT_EQ(storedStates(), (std::vector<std::string>{E, E}));
    // A locked folder is no longer found at its own path, so its absence shows the lock on exit
    // really happened.
    EXPECT_FALSE(fs.directoryExists(paths[0]));
}

TEST_F(MainWindowTest, ListCommandsActOnTheSelectionAndSave)
{
    const auto paths = storeFolders({{"One", ""}, {"Two", "Fonts"}, {"Three", ""}});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);

    select(main, {0, 1});
    // Rows 0 and 1 lock, each by its own disguise: "" gives E and "Fonts" gives B. Row 2 is
    // untouched.
    button(main, "suiImageButton12")->click();  // lock selected
    EXPECT_EQ(storedStates(), (std::vector<std::string>{E, B, D}));

    select(main, {1});
    // Unlocking the type-B row brings it back to D.
    button(main, "suiImageButton13")->click();  // unlock selected
    EXPECT_EQ(storedStates(), (std::vector<std::string>{E, D, D}));

    // Lock all applies to every row whatever the selection, and afterwards the selection is empty.
    button(main, "suiImageButton10")->click();  // lock all
    EXPECT_EQ(storedStates(), (std::vector<std::string>{E, B, E}));
    EXPECT_TRUE(main.listView()->selectionModel()->selectedRows().isEmpty());

    main.trayItem(TMainForm::DA)->trigger();  // unlock all from the tray
    EXPECT_EQ(storedStates(), (std::vector<std::string>{D, D, D}));

    select(main, {0, 2});
    // Return toggles rows 0 and 2 from D to E. The save comes only after the key's release wait
    // ends, hence waitFor.
    QTest::keyClick(main.listView(), Qt::Key_Return);  // toggle
    EXPECT_TRUE(waitFor([&] { return storedStates() == std::vector<std::string>{E, D, E}; }));

    // Rows 0 and 2 are locked when deleted, yet both folders exist at their own paths afterwards.
    // That shows removal unlocks before dropping the rows; only row 1 stays, still D.
    QTest::keyClick(main.listView(), Qt::Key_Delete);  // remove (unlocking first)
    ASSERT_TRUE(waitFor([&] { return main.list().size() == 1u; }));
    EXPECT_EQ(main.list()[0].path(), paths[1]);
    EXPECT_TRUE(fs.directoryExists(paths[0]));
    EXPECT_TRUE(fs.directoryExists(paths[2]));
    EXPECT_EQ(storedStates(), (std::vector<std::string>{D}));
    // None of these commands raised a message box.
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(MainWindowTest, KeysActOnceAndOnlyWhenTheListReceivedThePress)
{
    // One key event as sent to the list view, with the time stamp and the auto-repeat flag a real
    // event would carry.
    struct Key {
        QEvent::Type type;
        int key;
        unsigned long time;
        bool autoRepeat = false;
    };
    const auto press = [](int key, unsigned long time, bool repeat = false) {
        return Key{QEvent::KeyPress, key, time, repeat};
    };
    const auto release = [](int key, unsigned long time, bool repeat = false) {
        return Key{QEvent::KeyRelease, key, time, repeat};
    };
    // A held key as X delivers it: pairs of release and press with one time stamp, of which Qt
    // marks only some as auto-repeat.
    const auto held = [&](bool marked) {
        // The first press comes at 1000 and pairs follow every 40 ms from 1660 up to 2980. That
        // makes 34 pairs before the last release at 3010, and the whole hold must count as one
        // toggle.
        std::vector<Key> keys{press(Qt::Key_Return, 1000)};
        for (unsigned long t = 1660; t < 3000; t += 40) {
            keys.push_back(release(Qt::Key_Return, t, marked));
            keys.push_back(press(Qt::Key_Return, t, marked));
        }
        keys.push_back(release(Qt::Key_Return, 3010));
        return keys;
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int toggles;
    };
    // toggles is the number of toggles expected, and so the number of saves. Only a release whose
    // own press reached the list counts. A hold counts once, while two separate press-release
    // pairs count twice.
    const Case cases[] = {
        {"a press and its release", {press(Qt::Key_Return, 10), release(Qt::Key_Return, 90)}, 1},
        {"keypad Enter", {press(Qt::Key_Enter, 10), release(Qt::Key_Enter, 90)}, 1},
        {"a release whose press went elsewhere", {release(Qt::Key_Return, 90)}, 0},
        {"held, its repeats marked by Qt", held(true), 1},
        {"held, its repeats not marked", held(false), 1},
        {"two quick presses",
         {press(Qt::Key_Return, 10), release(Qt::Key_Return, 50), press(Qt::Key_Return, 60),
          release(Qt::Key_Return, 100)},
         2},
        {"another key's press", {press(Qt::Key_Space, 10), release(Qt::Key_Return, 90)}, 0},
        {"a release that repeats", {press(Qt::Key_Return, 10), release(Qt::Key_Return, 90, true)}, 0},
    };
    storeFolders({{"One", ""}});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    // Every case starts with row 0 selected and open, and it is measured by the writes it adds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(main, {0});
        const int writesBefore = fs.writes;
        for (const Key& key : c.keys) {
            // The events are built by hand so each carries the case's time stamp and repeat flag,
            // then sent straight to the list view.
            QKeyEvent event(key.type, key.key, Qt::NoModifier, QString(), key.autoRepeat);
            event.setTimestamp(key.time);
            QApplication::sendEvent(main.listView(), &event);
        }
        // A release waits a moment for the press of a repeat pair: the last toggle comes when
        // that wait ends.
        if (c.toggles > 0) {
            EXPECT_TRUE(waitFor([&] { return fs.writes - writesBefore >= c.toggles; }));
        }
        // Any other key's press ends a release's wait at once: whatever a release still had to
        // do is done now, with nothing to wait for.
        QKeyEvent other(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        // Stamped far after any case's keys, so this press cannot be taken for part of a repeat
        // pair.
        other.setTimestamp(100'000);
        QApplication::sendEvent(main.listView(), &other);
        // Checked after the Shift press, so a toggle still waiting on a release has been counted
        // and no extra one slipped in.
        EXPECT_EQ(fs.writes - writesBefore, c.toggles) << "one save per toggle";
        // A case with one toggle leaves the row locked. It is reopened outside the measured
        // writes, since the next case takes a new writesBefore.
        if (storedStates() != std::vector<std::string>{D}) {
            select(main, {0});
            main.toggleByKey();  // back to open for the next case
        }
    }
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(MainWindowTest, DoubleClickTogglesAndWritesTheOptionsToo)
{
    storeFolders({{"One", ""}});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    // Login alone writes no options file; the double click must write it.
    ASSERT_FALSE(fs.fileExists(optionsFile()));
    select(main, {0});
    const QRect row = main.listView()->visualRect(main.listView()->model()->index(0, 0));
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(main.listView()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(main.listView()->viewport(), Qt::LeftButton, {}, row.center());
    // The double click toggled row 0 once, from D to E.
    EXPECT_EQ(storedStates(), std::vector<std::string>{E});
    EXPECT_TRUE(fs.fileExists(optionsFile()));
}

TEST_F(MainWindowTest, HandOffRequestsAddFoldersOnceAndReloadAdoptsTheFile)
{
    const auto paths = storeFolders({{"Listed", ""}});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);

    const std::string fresh = dir.makeDir("Fresh");
    app::WriteHandOffRequest(fs, exeDir(), {"AppectList", fresh});
    // Two events are posted for one request. The first reads it and the second finds no file, so
    // only one folder is added.
    QCoreApplication::postEvent(&main, new QEvent(TMainForm::TempLstEvent));
    QCoreApplication::postEvent(&main, new QEvent(TMainForm::TempLstEvent));  // repeats find nothing
    ASSERT_TRUE(waitFor([&] { return main.list().size() == 2; }));
    // Runs any events still queued, so the second event has been handled before the checks.
    QCoreApplication::sendPostedEvents(&main);  // the repeat too
    EXPECT_EQ(main.list()[1].stateWord(), D) << "a handed-over folder is never locked at once";
    // The request file is removed once it has been read.
    EXPECT_FALSE(fs.fileExists(exeDir() + "Temp.Lst"));
    EXPECT_EQ(storedStates().size(), 2u);

    // This request names the folder already in row 0, so it must raise the duplicate box and add
    // nothing.
    app::WriteHandOffRequest(fs, exeDir(), {"AppectList", paths[0]});
    QCoreApplication::postEvent(&main, new QEvent(TMainForm::TempLstEvent));
    QCoreApplication::postEvent(&main, new QEvent(TMainForm::TempLstEvent));
    ASSERT_TRUE(waitFor([&] { return !boxes.texts.empty(); }));
    QCoreApplication::sendPostedEvents(&main);  // the repeat too
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"   the folder is exist in the list.\n" + paths[0]});
    EXPECT_EQ(main.list().size(), 2u);

    // Another process locks a folder and signals; the running window adopts the file.
    store::DirList other;
    // Stands in for another process: the list is loaded apart from the window, row 0 locked and
    // the file saved. Then the reload signal file is written and the window told to reload.
    store::LoadDirList(ctx, other, itemFile(), store::kSubItemCount);
    store::LockDir(ctx, other, 0, false);
    store::SaveDirList(ctx, other, itemFile());
    app::WriteReloadSignal(fs, exeDir());
    QCoreApplication::postEvent(&main, new QEvent(TMainForm::ReloadEvent));
    ASSERT_TRUE(waitFor([&] { return main.list()[0].stateWord() == E; }));
    // The reload signal file is consumed by the reload.
    EXPECT_FALSE(fs.fileExists(exeDir() + "ReLoad"));
}

TEST_F(MainWindowTest, AReloadOfADamagedListIsReportedOnce)
{
    storeFolders({{"One", ""}});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    const std::string damaged = "garbage\r\n";
    // Overwrites the list file while the window runs, so the next reload meets a file that cannot
    // be parsed.
    dir.writeFile("Image/Sub../Item.fli", damaged);
    // Each round of the watcher looks for a request first, then for the signal.
    fs.countLooksAt(app::TempLstPath(exeDir()));
    app::WriteReloadSignal(fs, exeDir());
    // Twenty reload events and several watcher rounds all meet the same damaged file, yet only one
    // error box may appear.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::postEvent(&main, new QEvent(TMainForm::ReloadEvent));
    // Six rounds of the watcher too: the seventh look from here on ends the sixth whole round.
    const int looks = fs.looks();
    // Allows up to ten seconds for the seven looks.
    ASSERT_TRUE(waitFor([&] { return fs.looks() >= looks + 7; }, 10'000));
    QCoreApplication::sendPostedEvents(&main);  // what the last rounds posted

    EXPECT_EQ(boxes.errors.size(), 1u);
    EXPECT_FALSE(fs.fileExists(exeDir() + "ReLoad")) << "the signal is taken before the box";
    // The damaged file stays byte for byte as written: the window does not save over it.
    EXPECT_EQ(test::TempDir::readFile(itemFile()), damaged);
}

TEST_F(MainWindowTest, WatcherPicksUpARequestAfterLogin)
{
    // Saves an empty list so login succeeds, while the request written next is already waiting
    // when the window starts.
    storeFolders({});
    const std::string fresh = dir.makeDir("Waiting");
    app::WriteHandOffRequest(fs, exeDir(), {"AppectList", fresh});  // left before the login
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    EXPECT_TRUE(waitFor([&] { return main.list().size() == 1; }));
    // The folder taken from the early request is also saved to the list file.
    EXPECT_TRUE(waitFor([&] { return storedStates().size() == 1; }));
}

TEST_F(MainWindowTest, ExitWithoutLoginWritesOnlyTheSettingsFiles)
{
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    main.show();
    // The password window appears only some time after show, so this waits for it.
    ASSERT_TRUE(waitFor([&] { return main.passwordWindow() != nullptr; }));
    main.close();
    EXPECT_EQ(ended, 1);
    // The two settings files are written on exit even without login, each starting with an empty
    // line and using CRLF endings.
    EXPECT_EQ(TempDir::readFile(dir / "Cindermoor_option.ini"), "\r\n[option]\r\nShowToolbar=1\r\nChangeSkin=1\r\n");
    EXPECT_EQ(TempDir::readFile(dir / "Cindermoor_skinfile.ini"), "\r\n[data]\r\nskinfile=1\r\n");
    // Without login neither the list file nor the options file is written.
    EXPECT_FALSE(fs.fileExists(itemFile()));
    EXPECT_FALSE(fs.fileExists(optionsFile()));
}

TEST_F(MainWindowTest, ExitAfterLoginSavesOptionsAndList)
{
    storeFolders({{"One", ""}});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    main.close();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(fs.fileExists(optionsFile()));
    EXPECT_EQ(storedStates(), std::vector<std::string>{D});
}

TEST_F(MainWindowTest, CloseFromTheTrayBeforeTheFirstShowingSavesNothing)
{
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    main.trayItem(TMainForm::CS)->trigger();
    EXPECT_EQ(ended, 1);
    // Closing before the window was ever shown writes not even the settings file; compare the
    // close while the password window is up.
    EXPECT_FALSE(fs.fileExists(dir / "Cindermoor_option.ini"));
}

TEST_F(MainWindowTest, CloseFromTheTrayWhileThePasswordWindowIsUpEndsWithoutLogin)
{
    storeFolders({{"One", ""}});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    // firstShowing returns with the password window up and the main window disabled behind it.
    firstShowing(main);
    ASSERT_FALSE(main.isEnabled());
    EXPECT_TRUE(main.trayMenu()->isEnabled()) << "the menu must open although the window behind is disabled";
    EXPECT_TRUE(main.trayItem(TMainForm::CS)->isEnabled());
    // The list file's stamp before Close, to show afterwards that it was not rewritten.
    const std::string listBefore = fs.fileStamp(itemFile());
    main.trayItem(TMainForm::CS)->trigger();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(fs.fileExists(dir / "Cindermoor_option.ini")) << "the exit sequence writes the settings";
    EXPECT_FALSE(fs.fileExists(optionsFile()));
    EXPECT_EQ(fs.fileStamp(itemFile()), listBefore) << "nothing of the list is written without login";
}

TEST_F(MainWindowTest, DamagedListAtLoginIsReportedAndNeverOverwritten)
{
    dir.makeDir("Image/Sub..");
    const std::string damaged = "0\r\n" + store::EncodeLine("/x", 0xF5) + "\r\n\r\n\r\ngarbage\r\n";
    dir.writeFile("Image/Sub../Item.fli", damaged);
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    main.show();
    ASSERT_TRUE(waitFor([&] { return main.passwordWindow() != nullptr; }));
    // Typing the right password drives login into loading the damaged list.
    main.passwordWindow()->passwordEdit()->setText(QStringLiteral("tavrin"));
    main.passwordWindow()->O_BU_OKClick();
    // The damaged list ends the tool right after login; waitFor covers the delay.
    ASSERT_TRUE(waitFor([&] { return ended == 1; }));
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_NE(boxes.errors[0].find("line 5"), std::string::npos) << boxes.errors[0];
    // The damaged file is left exactly as it was.
    EXPECT_EQ(TempDir::readFile(itemFile()), damaged);
}

TEST_F(MainWindowTest, AddFolderRefusesDuplicatesAndLocksAtOnceWhenAsked)
{
    const auto paths = storeFolders({{"Listed", ""}});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    // Both spellings are taken as the listed folder, so each raises the duplicate box with the
    // listed path, not the spelling typed.
    main.AddFolder(paths[0] + "/", true);  // the same folder, as shell completion types it
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"   the folder is exist in the list.\n" + paths[0]});
    boxes.texts.clear();
    main.AddFolder(paths[0] + "..", true);  // its locked name, as a file manager shows it locked
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"   the folder is exist in the list.\n" + paths[0]});
    EXPECT_EQ(main.list().size(), 1u);
    // A refused duplicate leaves its existing row selected.
    EXPECT_EQ(main.listView()->selectionModel()->selectedRows().size(), 1);

    const std::string fresh = dir.makeDir("Fresh");
    const std::string upper = dir.makeDir("LISTED");  // on Linux another folder than "Listed"
    main.AddFolder(fresh, true);
    main.AddFolder(upper, false);
    // Of these four adds, only the two real folders are listed: "Fresh" locked at once to E, and
    // "LISTED" left open. The missing folder and "/tm" add nothing and leave exactly one box
    // between them.
    main.AddFolder(dir / "missing", true);
    main.AddFolder("/tm", true);
    ASSERT_EQ(main.list().size(), 3u);
    EXPECT_EQ(main.list()[1].stateWord(), E);
    // Locking at once renames the folder to its name with ".." added.
    EXPECT_TRUE(fs.directoryExists(fresh + ".."));
    EXPECT_EQ(main.list()[2].path(), upper);
    EXPECT_EQ(main.list()[0].stateWord(), D) << "Listed is left as it was";
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(storedStates().size(), 3u) << "an add is saved at once";
}

TEST_F(MainWindowTest, RelativeHandOffRequestsStartAtThisProcesssWorkingFolder)
{
    storeFolders({});
    // A relative request is resolved against services.workingFolder, which is set here to a folder
    // the test made.
    services.workingFolder = dir.makeDir("work");  // not the test process's own working folder
    const std::string papers = dir.makeDir("work/papers");
    dir.makeDir("work/other");
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);

    // One folder, three spellings: the first adds it, the others find it listed.
    for (const char* folder : {"papers/", "./other/../papers", "papers"}) {
        app::WriteHandOffRequest(fs, exeDir(), {"AppectList", folder});
        QCoreApplication::postEvent(&main, new QEvent(TMainForm::TempLstEvent));
        // Waits until the request file has been taken, so the next write cannot replace a request
        // the window has not yet read.
        ASSERT_TRUE(waitFor([&] { return !fs.fileExists(exeDir() + "Temp.Lst"); })) << folder;
    }
    // The second and third spellings each raise the duplicate box.
    ASSERT_TRUE(waitFor([&] { return boxes.texts.size() == 2; }));
    ASSERT_EQ(main.list().size(), 1u);
    EXPECT_EQ(main.list()[0].path(), papers);
    store::DirList stored;
    // Reading the saved file back shows the stored path is the resolved folder, not a relative
    // spelling.
    store::LoadDirList(ctx, stored, itemFile(), store::kSubItemCount);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].path(), papers);
}

TEST_F(MainWindowTest, WebMailAndHelpHandTheRightAddresses)
{
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    // Each button hands one target to the fixture's opener, in click order. Help opens a page next
    // to the executable in exeDir().
    for (const char* name : {"suiImageButton3", "suiImageButton5", "suiImageButton6"})
        button(main, name)->click();
    EXPECT_EQ(opener.opened,
              (std::vector<std::string>{"https://www.zelkor.com/cindermoor/", "mailto:support@zelkor.com",
                                        exeDir() + "/Help.html"}));
}

}  // namespace
}  // namespace cm::ui
