/*
 * Covers the start-up password step and the banner that shows the default password. The banner
 * tests render the image and its line layout directly and check that every allowed password fits
 * whole. The window tests build a TMainForm, bring up its TFormPassWord with firstShowing and type
 * passwords through the line edit and Return. They then check the boxes shown, the password file
 * and whether the tool ended. CommandLineModeTest sends a folder and verb from the command line
 * through the same window, which opens while TMainForm is being constructed, then reads the list
 * file back. The fixture's boxes, ended, exitStatus and fs counters are shared, so looping cases
 * reset them themselves.
 */
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QThread>

#include "config/Settings.h"

#include "app/HandOff.h"
#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/Messages.h"
#include "support/UiFixture.h"
#include "ui/controls/ImageButton.h"
#include "ui/main/UnitMainForm.h"
#include "ui/password/DefaultBanner.h"
#include "ui/password/TFormNewPW.h"
#include "ui/password/TFormPassWord.h"

namespace cm::ui {
namespace {

class PasswordWindowTest : public test::UiFixture {
protected:
    // Puts the text into the password edit and presses Return there, which is the same as clicking
    // OK.
    static void type(TFormPassWord* window, const char* text)
    {
        window->passwordEdit()->setText(QString::fromUtf8(text));
        QTest::keyClick(window->passwordEdit(), Qt::Key_Return);  // Enter acts as OK
    }

    // Goes from the password window to the change-password window and back. Clicking O_BU_EditPW
    // hides the first window and shows the second. The three fields are filled and OK clicked,
    // after which the password window must be visible and enabled again. This holds whether the
    // change was accepted or refused.
    void changePassword(TFormPassWord* window, const char* old, const char* fresh, const char* confirm)
    {
        window->findChild<ImageButton*>(QStringLiteral("O_BU_EditPW"))->click();
        ASSERT_TRUE(newPassword.isVisible());
        EXPECT_FALSE(window->isVisible());
        newPassword.oldPassword()->setText(QString::fromUtf8(old));
        newPassword.newPassword()->setText(QString::fromUtf8(fresh));
        newPassword.confirmPassword()->setText(QString::fromUtf8(confirm));
        newPassword.findChild<ImageButton*>(QStringLiteral("O_BU_OK"))->click();
        EXPECT_FALSE(newPassword.isVisible());
        EXPECT_TRUE(window->isVisible() && window->isEnabled()) << "the password window comes back";
    }

    // Built on the same services as the main window and connected in each test by
    // ConnectPasswordChange.
    TFormNewPW newPassword{services};
};

TEST(PasswordBanner, NamesTheConfiguredDefaultPassword)
{
    // The banner image shipped as an SVG resource, rendered for comparison.
    const QImage shipped = ShapedWindow::renderSvg(QStringLiteral(":/images/password/banner-default.svg")).toImage();
    // The banner drawn for "tavrin" must equal the shipped image pixel for pixel, while any other
    // word must give a different image.
    EXPECT_EQ(DefaultPasswordBanner("tavrin").toImage(), shipped);
    const QImage other = DefaultPasswordBanner("quartz").toImage();
    ASSERT_FALSE(other.isNull());
    EXPECT_NE(other, shipped);
    // Angle brackets, ampersand and quote are drawn as plain text, so a banner still comes out.
    EXPECT_FALSE(DefaultPasswordBanner("a<b>&\"c").isNull()) << "markup in the word is text, not markup";
}

// The accent colour of the password, anti-aliased: green and blue well above red.
bool isPasswordInk(QRgb pixel)
{
    // For example, (40, 120, 110) counts as ink: 120 > 100 and 110 > 90. A grey such as (120, 120,
    // 120) does not.
    return qGreen(pixel) > qRed(pixel) + 60 && qBlue(pixel) > qRed(pixel) + 50;
}

// Every default password the settings allow shows whole: no piece left out, nothing past the
// banner's text area, in type no smaller than the least, and drawn inside the rim.
TEST(PasswordBanner, ShowsEveryAllowedPasswordWhole)
{
    struct Case {
        const char* what;
        QString unit;  // repeated up to the longest allowed length
    };
    const Case cases[] = {
        {"widest Latin capital", QStringLiteral("W")},
        {"at sign", QStringLiteral("@")},
        {"small m", QStringLiteral("m")},
        {"narrow i", QStringLiteral("i")},
        {"digits", QStringLiteral("0123456789")},
        {"Cyrillic", QStringLiteral("\u0416")},
        {"CJK", QStringLiteral("\u56FD")},
        {"letter with accent", QStringLiteral("e\u0301")},
        {"mixed with blanks", QStringLiteral("Ember 42 ")},
    };
    for (const Case& c : cases) {
        // The lengths run up to the settings' maximum, counted in characters (code points).
        for (const std::size_t length : {std::size_t{1}, std::size_t{6}, std::size_t{10}, std::size_t{16},
                                         std::size_t{24}, config::kMaxDefaultPasswordChars}) {
            QString password;
            // The unit is repeated past the length, then the end trimmed one UTF-16 unit at a
            // time. For example, "0123456789" at length 16 gives 20 characters, trimmed to
            // "0123456789012345". The accented unit at length 1 trims to a bare "e".
            while (static_cast<std::size_t>(password.toUcs4().size()) < length)
                password += c.unit;
            while (static_cast<std::size_t>(password.toUcs4().size()) > length)
                password.chop(1);
            // The settings check works on the UTF-8 bytes, as a password read from the
            // configuration would be.
            const std::string bytes = password.toStdString();
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(length) + " characters");
            ASSERT_TRUE(config::DefaultPasswordFitsBanner(bytes));

            const std::vector<BannerLine> lines = DefaultBannerLayout(password);
            ASSERT_FALSE(lines.empty()) << "no layout shows it";
            QString shown;
            for (const BannerLine& line : lines) {
                // No line may leave the banner's text area, and its text must fit its box in the
                // font the layout chose.
                EXPECT_TRUE(kBannerTextArea.contains(line.box)) << line.text.toStdString();
                EXPECT_LE(QFontMetrics(line.font).horizontalAdvance(line.text), line.box.width());
                // Only password lines are joined to rebuild the password; caption lines are
                // skipped. Each password line must use at least the smallest allowed pixel size.
                if (line.password) {
                    shown += line.text;
                    EXPECT_GE(line.font.pixelSize(), kBannerLeastPixels);
                }
            }
            // The password lines together must give back the whole password, nothing dropped.
            EXPECT_EQ(shown, password);
            EXPECT_TRUE(DefaultBannerShowsWhole(bytes));

            // Drawn: the password's ink stays inside the text area.
            const QImage banner = DefaultPasswordBanner(bytes).toImage();
            // The drawn banner is always 256 by 34 pixels.
            ASSERT_EQ(banner.size(), QSize(256, 34));
            // Scans every pixel for the rightmost ink column, ignoring columns up to x 30. It
            // stays -1 if no ink is found.
            int inkRight = -1;
            for (int y = 0; y < banner.height(); ++y)
                for (int x = 0; x < banner.width(); ++x)
                    if (isPasswordInk(banner.pixel(x, y)) && x > 30)
                        inkRight = std::max(inkRight, x);
            EXPECT_GT(inkRight, kBannerTextArea.left()) << "the password is drawn";
            // QRect::right() is left + width - 1, so right() + 1 is the first column past the
            // area. Ink may reach that column and no further.
            EXPECT_LE(inkRight, kBannerTextArea.right() + 1) << "the password runs past the text area";
        }
    }
    // Short enough, but too wide even in the least type: the banner says so, and start-up refuses it.
    const QString wide(static_cast<qsizetype>(config::kMaxDefaultPasswordChars), QChar(0x2031));  // per ten thousand
    // A password this wide has no layout at all, and the whole-banner check agrees.
    EXPECT_TRUE(DefaultBannerLayout(wide).empty());
    EXPECT_FALSE(DefaultBannerShowsWhole(wide.toStdString()));
    // One character over the maximum is refused; exactly the maximum is accepted.
    EXPECT_FALSE(config::DefaultPasswordFitsBanner(std::string(config::kMaxDefaultPasswordChars + 1, 'a')));
    EXPECT_TRUE(config::DefaultPasswordFitsBanner(std::string(config::kMaxDefaultPasswordChars, 'a')));
    EXPECT_TRUE(
        config::DefaultPasswordFitsBanner(QString(config::kMaxDefaultPasswordChars, QChar(0x56FD)).toStdString()))
        << "characters, not bytes, are counted";
}

// The banner a user reads names the password that is accepted.
TEST(PasswordBanner, ShortPasswordsShareTheCaptionsLine)
{
    for (const char* password : {"tavrin", "opensesame", "quartz"}) {
        const std::vector<BannerLine> lines = DefaultBannerLayout(QString::fromUtf8(password));
        // A short password gives exactly two lines: the caption and the password.
        ASSERT_EQ(lines.size(), 2u) << password;
        // Both lines share a top edge, so they sit on one row.
        EXPECT_EQ(lines[0].box.top(), lines[1].box.top()) << password << ": one row";
        EXPECT_EQ(lines[1].text, QString::fromUtf8(password));
        // On that shared row the password is drawn at 10 pixels or larger.
        EXPECT_GE(lines[1].font.pixelSize(), 10) << password;
    }
}

TEST_F(PasswordWindowTest, FourTriesThenTheToolEnds)
{
    writeDefaultPassword();
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    TFormPassWord* window = firstShowing(main);
    EXPECT_FALSE(main.isEnabled());
    // The password window has a fixed size, and its change-password button is shown in this normal
    // start.
    EXPECT_EQ(window->size(), QSize(296, 174));
    EXPECT_TRUE(window->findChild<ImageButton*>(QStringLiteral("O_BU_EditPW"))->isVisible());

    // A changed case, a trailing blank and the empty text are all wrong, and each uses one try.
    for (const char* wrong : {"Tavrin", "tavrin ", ""})
        type(window, wrong);
    const std::string start = "   The password is wrong.\nPlease input it again.\nYou can input it for ";
    // Each wrong try names the tries left, counting 3, 2 and 1.
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{start + "3 times.", start + "2 times.", start + "1 times."}));
    // The edit is cleared after every wrong try.
    EXPECT_TRUE(window->passwordEdit()->text().isEmpty());
    EXPECT_EQ(ended, 0);

    // The fourth wrong password ends the tool without a box and without login.
    type(window, "nope");
    EXPECT_EQ(boxes.texts.size(), 3u) << "the fourth wrong password shows nothing";
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(main.loggedIn());
}

TEST_F(PasswordWindowTest, RightPasswordAtTheLastTryLogsIn)
{
    writeDefaultPassword();
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    TFormPassWord* window = firstShowing(main);
    for (const char* wrong : {"a", "b", "c"})
        type(window, wrong);
    // Three tries are used up, and the right password on the last one still logs in and enables
    // the main window.
    type(window, "tavrin");
    EXPECT_TRUE(waitFor([&] { return main.loggedIn(); }));
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(ended, 0);
}

TEST_F(PasswordWindowTest, BannerTellsTheDefaultPasswordUntilItIsChanged)
{
    writeDefaultPassword();
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    TFormPassWord* window = firstShowing(main);
    // The default banner shows while the password file still holds the default password.
    EXPECT_TRUE(window->showsDefaultBanner());

    type(window, "wrong");  // one try used...
    changePassword(window, "tavrin", "Ember 42", "Ember 42");
    EXPECT_EQ(window->triesLeft(), app::PasswordStep::kTries)
        << "...and given back by the trip to the change-password window";
    // After a change the default banner is no longer shown.
    EXPECT_FALSE(window->showsDefaultBanner());
    // The new password is checked against the file on disk; the old default no longer matches.
    EXPECT_TRUE(store::CheckPassword(ctx, userFile(), "Ember 42"));
    EXPECT_FALSE(store::CheckPassword(ctx, userFile(), "tavrin"));
}

TEST_F(PasswordWindowTest, ChangePasswordRefusalsLeaveTheFileAlone)
{
    writeDefaultPassword();
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    TFormPassWord* window = firstShowing(main);
    // The file's bytes before any change, to show each refusal leaves them unchanged.
    const std::string before = test::TempDir::readFile(userFile());
    struct Case {
        const char *old, *fresh, *confirm, *message;
    };
    // Each refusal with the exact box text it must raise: a wrong old password, or a confirmation
    // that differs from the new one.
    const Case cases[] = {
        {"wrong", "x", "x", "   Your input is defferent from the old password.\nPlease input again."},
        {"tavrin", "x", "y", "   The confirm new password is different from the fist.\nPlease input again."},
    };
    for (const Case& c : cases) {
        boxes.texts.clear();
        changePassword(window, c.old, c.fresh, c.confirm);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.message});
        EXPECT_EQ(test::TempDir::readFile(userFile()), before);
    }

    boxes.texts.clear();
    // An empty new password with an empty confirmation is accepted without a box.
    changePassword(window, "tavrin", "", "");  // the empty password is a password too
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(store::CheckPassword(ctx, userFile(), ""));
}

TEST_F(PasswordWindowTest, WithoutAPasswordFileOnlyTheConfirmationCounts)
{
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    TFormPassWord* window = firstShowing(main);
    // With no password file the old password is ignored. A mismatched confirmation is refused
    // silently and creates no file.
    changePassword(window, "", "first", "second");
    EXPECT_FALSE(fs.fileExists(userFile()));
    EXPECT_TRUE(boxes.texts.empty()) << "no message when the file is missing";
    // A matching confirmation creates the file with the new password.
    changePassword(window, "", "first", "first");
    EXPECT_TRUE(store::CheckPassword(ctx, userFile(), "first"));
}

// Each control of both password windows is on screen and takes input, at every opening: the
// change-password window once made its controls after Qt had shown its children.
TEST_F(PasswordWindowTest, EveryControlIsShownAndTakesInputAtEveryOpening)
{
    const auto expectShown = [](const QWidget& window, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const auto* control = window.findChild<QWidget*>(QLatin1String(name));
            ASSERT_NE(control, nullptr) << name;
            EXPECT_TRUE(control->isVisible()) << window.objectName().toStdString() << " " << name;
            // Each control must be visible and lie wholly inside its window's rectangle.
            EXPECT_TRUE(window.rect().contains(control->geometry())) << name;
        }
    };
    writeDefaultPassword();
    // An application style sheet is set before the windows are made, as a skin would set one.
    qApp->setStyleSheet(QStringLiteral("QLineEdit { background: #263646; color: #D6DDE4; }"));  // as a skin does
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    TFormPassWord* window = firstShowing(main);
    // The same checks run on two openings of each window.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        expectShown(*window, {"O_ED_PassWord", "O_BU_EditPW", "O_BU_OK", "O_BU_Cancle"});
        QTest::keyClicks(window->passwordEdit(), QStringLiteral("ab"));
        // Two typed characters show as two stars.
        EXPECT_EQ(window->passwordEdit()->displayText(), QStringLiteral("**")) << "masked with stars";
        window->passwordEdit()->clear();

        window->findChild<ImageButton*>(QStringLiteral("O_BU_EditPW"))->click();
        ASSERT_TRUE(newPassword.isVisible());
        expectShown(newPassword, {"O_ED_OldPassWord", "Edit1", "O_ED_PassWord", "O_BU_OK", "O_BU_Cancle"});
        // On opening, focus sits on the old-password edit, so typing goes there first.
        QWidget* focused = newPassword.focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QStringLiteral("O_ED_OldPassWord"));
        QTest::keyClicks(focused, QStringLiteral("xyz"));
        for (const char* name : {"O_ED_OldPassWord", "Edit1", "O_ED_PassWord"})
            EXPECT_EQ(newPassword.findChild<QLineEdit*>(QLatin1String(name))->echoMode(), QLineEdit::Password) << name;
        EXPECT_EQ(newPassword.findChild<QLineEdit*>(QStringLiteral("O_ED_OldPassWord"))->displayText(),
                  QStringLiteral("***"));
        // Cancel hides the change-password window and brings the password window back, visible and
        // enabled.
        newPassword.findChild<ImageButton*>(QStringLiteral("O_BU_Cancle"))->click();
        EXPECT_FALSE(newPassword.isVisible());
        ASSERT_TRUE(window->isVisible() && window->isEnabled());
    }
    EXPECT_TRUE(store::CheckPassword(ctx, userFile(), "tavrin")) << "Cancel changed nothing";
}

// Close from the tray while the start-up pause runs ends the tool there: no skin, no password
// window, no file written.
TEST_F(PasswordWindowTest, CloseInTheStartUpPauseEndsWithoutThePasswordStep)
{
    writeDefaultPassword();
    // Parsing an empty command line keeps the start-up pause that other tests skip.
    services.commandLine = app::CommandLine::parse({});  // with the pause
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    // Lists every file under the test folder, hidden ones included and sorted. Comparing the lists
    // before and after shows nothing was written or created.
    const auto files = [this] {
        QStringList found;
        for (QDirIterator it(QString::fromStdString(dir.path()), QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            found << it.next();
        found.sort();
        return found;
    };
    const QStringList before = files();
    const int writesBefore = fs.writes;
    // Close comes once the pause's own event loop waits. The pause here (unlike a real exit) runs
    // to its end; once that loop has returned, the showing is over.
    int loopLevelAtClose = -1;
    const QMetaObject::Connection inPause
        = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &main, [&] {
              // Fires only once, and only for a nested loop: level 0 is the test's own loop, so
              // the first wait at a deeper level is the pause.
              if (loopLevelAtClose >= 0 || QThread::currentThread()->loopLevel() == 0)
                  return;
              loopLevelAtClose = QThread::currentThread()->loopLevel();
              // Triggers the tray menu's last action from inside the pause's event loop.
              main.trayMenu()->actions().last()->trigger();
          });
    main.show();
    EXPECT_TRUE(waitFor([&] { return ended > 0; }, 10'000));
    // Disconnects before the captured locals go out of scope.
    QObject::disconnect(inPause);
    // A level deeper than the current one proves the close came while the pause's own loop was
    // running.
    EXPECT_GT(loopLevelAtClose, QThread::currentThread()->loopLevel()) << "Close came during the pause";
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(main.passwordWindow(), nullptr) << "no password window after Close";
    EXPECT_EQ(files(), before);
    EXPECT_EQ(fs.writes, writesBefore);
}

class CommandLineModeTest : public PasswordWindowTest {
protected:
    /// Runs a command-line request through the password window; returns the list afterwards.
    store::DirList runRequest(const std::string& folder, const char* verb, const char* password = "tavrin")
    {
        // A folder, a verb and "-nosplash" form the request. The window itself is built inside
        // this call, so each call starts afresh.
        services.commandLine = app::CommandLine::parse({folder, verb, "-nosplash"});
        TMainForm main(services, owner);
        ConnectPasswordChange(main, newPassword);
        // The password window already exists and is shown once the constructor returns, with no
        // show call.
        TFormPassWord* window = main.passwordWindow();
        EXPECT_TRUE(window && window->isVisible()) << "opened while the main window is created";
        EXPECT_TRUE(window && window->commandLineMode());
        // In command-line mode the change-password button is hidden, and the main window never
        // shows.
        EXPECT_FALSE(window->findChild<ImageButton*>(QStringLiteral("O_BU_EditPW"))->isVisible());
        EXPECT_FALSE(main.isVisible());
        type(window, password);
        // One password entry completes the request and ends the tool.
        EXPECT_EQ(ended, 1);
        store::DirList list;
        // The list is read back from disk, so a test sees only what the request saved.
        store::LoadDirList(ctx, list, itemFile(), store::kSubItemCount);
        return list;
    }
};

TEST_F(CommandLineModeTest, LockAddsAnUnlistedFolderAndLocksItByRenaming)
{
    writeDefaultPassword();
    const std::string folder = dir.makeDir("Diary");
    const store::DirList list = runRequest(folder, "JiaMi");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].stateWord(), store::kStateEncrypted);
    // A folder locked without a disguise is marked with the type-A image.
    EXPECT_EQ(list[0].imageIndex, store::kImageTypeA);
    EXPECT_TRUE(fs.directoryExists(folder + ".."));
    // The request also writes the reload signal file, with the content shown, so a running window
    // would adopt the new list.
    EXPECT_EQ(test::TempDir::readFile(dir / "ReLoad"), "Pradwyn\r\n");
}

TEST_F(CommandLineModeTest, FailedLockOfAnUnlistedFolderListsItOpen)
{
    writeDefaultPassword();
    const std::string folder = dir.makeDir("Busy");
    // The first folder move fails.
    fs.failMove(1);  // as if a program had the folder open
    const store::DirList list = runRequest(folder, "JiaMi");
    ASSERT_EQ(list.size(), 1u);
    // With the rename failed, the folder is still listed, but as open with the open image.
    EXPECT_EQ(list[0].stateWord(), store::kStateDecrypted) << "the folder is open: it must not show as locked";
    EXPECT_EQ(list[0].imageIndex, store::kImageOpen);
    EXPECT_TRUE(fs.directoryExists(folder));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{std::string(store::messages::kLockFailed) + "\n" + folder});
}

TEST_F(CommandLineModeTest, LockOfAListedFolderFollowsItsOwnDisguise)
{
    writeDefaultPassword();
    const std::string folder = dir.makeDir("Taxes");
    store::DirList list;
    store::AddDir(ctx, list, folder, store::kStateDecrypted, "Fonts");
    store::SaveDirList(ctx, list, itemFile());
    const store::DirList after = runRequest(folder, "JiaMi");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].stateWord(), store::kStateTypeB);
    // Locking with the "Fonts" disguise gives the type-B state and puts a desktop.ini into the
    // folder.
    EXPECT_TRUE(fs.fileExists(folder + "/desktop.ini"));
}

TEST_F(CommandLineModeTest, UnlockFindsTheRowByPathOrLockedName)
{
    writeDefaultPassword();
    const std::string folder = dir.makeDir("Photos");
    // The locked folder is found from its path, with a trailing slash, by its locked name, and
    // with ".." appended after a slash.
    for (const std::string& argument : {folder, folder + "/", folder + "..", folder + "../", folder + "/.."}) {
        store::DirList list;
        // Each spelling starts from the same one-row list with the folder locked.
        store::AddDir(ctx, list, folder, store::kStateDecrypted, "");
        ASSERT_TRUE(store::LockDir(ctx, list, 0, false));
        store::SaveDirList(ctx, list, itemFile());
        ended = 0;
        const store::DirList after = runRequest(argument, "JieMi");
        ASSERT_EQ(after.size(), 1u) << argument;
        EXPECT_EQ(after[0].stateWord(), store::kStateDecrypted) << argument;
        EXPECT_TRUE(fs.directoryExists(folder)) << argument;
        // Removes the reload signal and the list so the next spelling starts from nothing.
        fs.deleteFile(dir / "ReLoad");
        fs.deleteFile(itemFile());
    }
}

TEST_F(CommandLineModeTest, WrongPasswordCancelAndOtherWordsChangeNothing)
{
    writeDefaultPassword();
    const std::string folder = dir.makeDir("Notes");
    struct Case {
        const char* verb;
        const char* password;
        int status;  // as a terminal run ends
    };
    // Four wrong passwords must end with status 1. An unknown verb with the right password ends
    // with status 0 but changes nothing.
    for (const Case& c : {Case{"JiaMi", "wrong", 1}, Case{"Whatever", "tavrin", 0}}) {
        ended = 0;
        services.commandLine = app::CommandLine::parse({folder, c.verb, "-nosplash"});
        TMainForm main(services, owner);
        ConnectPasswordChange(main, newPassword);
        TFormPassWord* window = main.passwordWindow();
        // Typing stops as soon as the tool has ended, so a case that ends early gets no more
        // input.
        for (int i = 0; i < 4; ++i)
            if (ended == 0)
                type(window, c.password);
        EXPECT_EQ(ended, 1) << c.verb;
        EXPECT_EQ(exitStatus, c.status) << c.verb;
        // No list, no reload signal, and the folder is still at its own path.
        EXPECT_FALSE(fs.fileExists(itemFile())) << c.verb;
        EXPECT_FALSE(fs.fileExists(dir / "ReLoad")) << c.verb;
        EXPECT_TRUE(fs.directoryExists(folder)) << c.verb;
    }

    ended = 0;
    services.commandLine = app::CommandLine::parse({folder, "JiaMi", "-nosplash"});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    // Cancel on the password window ends the request with status 1, since the lock was not done.
    main.passwordWindow()->findChild<ImageButton*>(QStringLiteral("O_BU_Cancle"))->click();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(exitStatus, 1) << "the folder was not locked as asked";
    EXPECT_TRUE(fs.directoryExists(folder));
}

// Behind the password window a request ends as it does on the terminal: what was not done as
// asked is said in the tool's box, and the exit status tells a script whether it was done.
TEST_F(CommandLineModeTest, EveryOutcomeIsSaidInABoxAndEndsWithTheTerminalsStatus)
{
    writeDefaultPassword();
    // Makes a folder, lists it, locks it by renaming and saves that one-row list. It returns the
    // folder's original path.
    const auto locked = [this](const std::string& name) {
        const std::string folder = dir.makeDir(name);
        store::DirList list;
        store::AddDir(ctx, list, folder, store::kStateDecrypted, "");
        EXPECT_TRUE(store::LockDir(ctx, list, 0, false));
        store::SaveDirList(ctx, list, itemFile());
        return folder;
    };
    struct Case {
        const char* name;
        // Builds what the case needs and returns the folder to name on the command line.
        std::function<std::string()> setUp;  // returns the folder named
        const char* verb;
        int status;
        std::string_view message;  // empty: no box
        const char* after = "";  // what the folder's line says after the folder
    };
    const std::vector<Case> cases{
        {"lock of a folder that does not exist", [this] { return dir / "Missing"; }, "JiaMi", 1,
         store::messages::kLockFailed},
        {"unlock of a folder neither listed nor there", [this] { return dir / "Missing"; }, "JieMi", 1,
         store::messages::kUnlockNotFound},
        {"unlock while a new folder holds the path",
         [&] {
             // The folder is locked, which renames it, and then a new folder is made under the old
             // name. The unlock then cannot rename it back.
             const std::string folder = locked("Taken");
             dir.makeDir("Taken");
             return folder;
         },
         "JieMi", 1, store::messages::kUnlockFailed, "  (another folder has its name now)"},
        {"lock", [this] { return dir.makeDir("Diary"); }, "JiaMi", 0, {}},
        {"unlock", [&] { return locked("Photos"); }, "JieMi", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a list file.
        fs.deleteFile(itemFile());
        const std::string folder = c.setUp();
        boxes.texts.clear();
        ended = 0;
        runRequest(folder, c.verb);
        EXPECT_EQ(exitStatus, c.status);
        // An empty message means no box at all. Otherwise exactly one box shows the message, a
        // carriage return and the folder, then the case's suffix, passed through
        // Dialogs::displayText.
        if (c.message.empty())
            EXPECT_EQ(boxes.texts, std::vector<std::string>{});
        else
            EXPECT_EQ(boxes.texts,
                      std::vector<std::string>{
                          ui::Dialogs::displayText(std::string(c.message) + "\r" + folder + c.after).toStdString()});
        // No outcome of a command-line request is shown as an error box.
        EXPECT_TRUE(boxes.errors.empty());
    }
}

}  // namespace
}  // namespace cm::ui
