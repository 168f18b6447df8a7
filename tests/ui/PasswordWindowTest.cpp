#include <QLineEdit>
#include <QTest>

#include "app/HandOff.h"
#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/Messages.h"
#include "support/UiFixture.h"
#include "ui/controls/ImageButton.h"
#include "ui/main/UnitMainForm.h"
#include "ui/password/TFormNewPW.h"
#include "ui/password/TFormPassWord.h"

namespace cm::ui {
namespace {

class PasswordWindowTest : public test::UiFixture {
protected:
    static void type(TFormPassWord* window, const char* text)
    {
        window->passwordEdit()->setText(QString::fromUtf8(text));
        QTest::keyClick(window->passwordEdit(), Qt::Key_Return);  // Enter acts as OK
    }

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

    TFormNewPW newPassword{services};
};

TEST(PasswordBanner, NamesTheConfiguredDefaultPassword)
{
    const QImage shipped = ShapedWindow::renderSvg(QStringLiteral(":/images/password/banner-default.svg")).toImage();
    EXPECT_EQ(DefaultPasswordBanner("tavrin").toImage(), shipped);
    const QImage other = DefaultPasswordBanner("quartz").toImage();
    ASSERT_FALSE(other.isNull());
    EXPECT_NE(other, shipped);
    EXPECT_FALSE(DefaultPasswordBanner("a<b>&\"c").isNull()) << "markup in the word is text, not markup";
}

TEST_F(PasswordWindowTest, FourTriesThenTheToolEnds)
{
    writeDefaultPassword();
    TMainForm main(services, newPassword);
    TFormPassWord* window = firstShowing(main);
    EXPECT_FALSE(main.isEnabled());
    EXPECT_EQ(window->size(), QSize(296, 174));
    EXPECT_TRUE(window->findChild<ImageButton*>(QStringLiteral("O_BU_EditPW"))->isVisible());

    for (const char* wrong : {"Tavrin", "tavrin ", ""})
        type(window, wrong);
    const std::string start = "   The password is wrong.\nPlease input it again.\nYou can input it for ";
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{start + "3 times.", start + "2 times.", start + "1 times."}));
    EXPECT_TRUE(window->passwordEdit()->text().isEmpty());
    EXPECT_EQ(ended, 0);

    type(window, "nope");
    EXPECT_EQ(boxes.texts.size(), 3u) << "the fourth wrong password shows nothing";
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(main.loggedIn());
}

TEST_F(PasswordWindowTest, RightPasswordAtTheLastTryLogsIn)
{
    writeDefaultPassword();
    TMainForm main(services, newPassword);
    TFormPassWord* window = firstShowing(main);
    for (const char* wrong : {"a", "b", "c"})
        type(window, wrong);
    type(window, "tavrin");
    EXPECT_TRUE(waitFor([&] { return main.loggedIn(); }));
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(ended, 0);
}

TEST_F(PasswordWindowTest, BannerTellsTheDefaultPasswordUntilItIsChanged)
{
    writeDefaultPassword();
    TMainForm main(services, newPassword);
    TFormPassWord* window = firstShowing(main);
    EXPECT_TRUE(window->showsDefaultBanner());

    type(window, "wrong");  // one try used...
    changePassword(window, "tavrin", "Ember 42", "Ember 42");
    EXPECT_EQ(window->triesLeft(), 3) << "...and given back by the trip to the change-password window";
    EXPECT_FALSE(window->showsDefaultBanner());
    EXPECT_TRUE(store::CheckPassword(ctx, userFile(), "Ember 42"));
    EXPECT_FALSE(store::CheckPassword(ctx, userFile(), "tavrin"));
}

TEST_F(PasswordWindowTest, ChangePasswordRefusalsLeaveTheFileAlone)
{
    writeDefaultPassword();
    TMainForm main(services, newPassword);
    TFormPassWord* window = firstShowing(main);
    const std::string before = test::TempDir::readFile(userFile());
    struct Case {
        const char *old, *fresh, *confirm, *message;
    };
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
    changePassword(window, "tavrin", "", "");  // the empty password is a password too
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(store::CheckPassword(ctx, userFile(), ""));
}

TEST_F(PasswordWindowTest, WithoutAPasswordFileOnlyTheConfirmationCounts)
{
    TMainForm main(services, newPassword);
    TFormPassWord* window = firstShowing(main);
    changePassword(window, "", "first", "second");
    EXPECT_FALSE(fs.fileExists(userFile()));
    EXPECT_TRUE(boxes.texts.empty()) << "no message when the file is missing";
    changePassword(window, "", "first", "first");
    EXPECT_TRUE(store::CheckPassword(ctx, userFile(), "first"));
}

class CommandLineModeTest : public PasswordWindowTest {
protected:
    /// Runs a command-line request through the password window; returns the list afterwards.
    store::DirList runRequest(const std::string& folder, const char* verb, const char* password = "tavrin")
    {
        services.commandLine = app::CommandLine::parse({folder, verb, "-nosplash"});
        TMainForm main(services, newPassword);
        TFormPassWord* window = main.passwordWindow();
        EXPECT_TRUE(window && window->isVisible()) << "opened while the main window is created";
        EXPECT_TRUE(window && window->commandLineMode());
        EXPECT_FALSE(window->findChild<ImageButton*>(QStringLiteral("O_BU_EditPW"))->isVisible());
        EXPECT_FALSE(main.isVisible());
        type(window, password);
        EXPECT_EQ(ended, 1);
        store::DirList list;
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
    EXPECT_EQ(list[0].imageIndex, store::kImageTypeA);
    EXPECT_TRUE(fs.directoryExists(folder + ".."));
    EXPECT_EQ(test::TempDir::readFile(dir / "ReLoad"), "Pradwyn\r\n");
}

TEST_F(CommandLineModeTest, FailedLockOfAnUnlistedFolderListsItOpen)
{
    writeDefaultPassword();
    const std::string folder = dir.makeDir("Busy");
    fs.failMove(1);  // as if a program had the folder open
    const store::DirList list = runRequest(folder, "JiaMi");
    ASSERT_EQ(list.size(), 1u);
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
    EXPECT_TRUE(fs.fileExists(folder + "/desktop.ini"));
}

TEST_F(CommandLineModeTest, UnlockFindsTheRowByPathOrLockedName)
{
    writeDefaultPassword();
    const std::string folder = dir.makeDir("Photos");
    for (const std::string& argument : {folder, folder + "/", folder + "..", folder + "../", folder + "/.."}) {
        store::DirList list;
        store::AddDir(ctx, list, folder, store::kStateDecrypted, "");
        ASSERT_TRUE(store::LockDir(ctx, list, 0, false));
        store::SaveDirList(ctx, list, itemFile());
        ended = 0;
        const store::DirList after = runRequest(argument, "JieMi");
        ASSERT_EQ(after.size(), 1u) << argument;
        EXPECT_EQ(after[0].stateWord(), store::kStateDecrypted) << argument;
        EXPECT_TRUE(fs.directoryExists(folder)) << argument;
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
    };
    for (const Case& c : {Case{"JiaMi", "wrong"}, Case{"Whatever", "tavrin"}}) {
        ended = 0;
        services.commandLine = app::CommandLine::parse({folder, c.verb, "-nosplash"});
        TMainForm main(services, newPassword);
        TFormPassWord* window = main.passwordWindow();
        for (int i = 0; i < 4; ++i)
            if (ended == 0)
                type(window, c.password);
        EXPECT_EQ(ended, 1) << c.verb;
        EXPECT_FALSE(fs.fileExists(itemFile())) << c.verb;
        EXPECT_FALSE(fs.fileExists(dir / "ReLoad")) << c.verb;
        EXPECT_TRUE(fs.directoryExists(folder)) << c.verb;
    }

    ended = 0;
    services.commandLine = app::CommandLine::parse({folder, "JiaMi", "-nosplash"});
    TMainForm main(services, newPassword);
    main.passwordWindow()->findChild<ImageButton*>(QStringLiteral("O_BU_Cancle"))->click();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(fs.directoryExists(folder));
}

}  // namespace
}  // namespace cm::ui
