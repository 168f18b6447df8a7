// The main window beside the lock with the session: it shows what the lock saved, and before
// log-in it neither loads nor writes the list.

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include <QMessageBox>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/SessionLock.h"
#include "support/UiFixture.h"
#include "ui/main/UnitMainForm.h"
#include "ui/password/TFormNewPW.h"
#include "ui/password/TFormPassWord.h"

namespace cm::ui {
namespace {

// Each test saves a list of open folders, builds a TMainForm and drives a SessionLock wired to it;
// storedStates reads the saved file, while shownStates reads the window's rows.
class SessionLockWindowTest : public test::UiFixture {
protected:
    // Done in the constructor, so the password exists before any test body builds a window.
    SessionLockWindowTest() { writeDefaultPassword(); }

    void listOpen(std::initializer_list<const char*> names)
    {
        // Each name becomes a new folder under the test folder, listed as decrypted, and the list
        // is then saved to the item file.
        store::DirList list;
        for (const char* name : names)
            ASSERT_TRUE(store::AddDir(ctx, list, dir.makeDir(name), store::kStateDecrypted, ""));
        store::SaveDirList(ctx, list, itemFile());
    }
    std::vector<std::string> shownStates(TMainForm& main)
    {
        std::vector<std::string> states;
        // Reads the window's in-memory rows, not the saved file.
        for (const store::DirEntry& row : main.list())
            states.emplace_back(row.stateWord());
        return states;
    }

    // Both calls do nothing, so the lock runs without waiting.
    struct NoDelay final : app::SleepDelay {
        void take() override {}
        void release() override {}
    } delay;
    app::PromptsNotifier report{boxes};
    TFormNewPW newPassword{services};

    // Wired as the program wires it: the lock-all saves, then the window takes the saved rows.
    std::unique_ptr<app::SessionLock> lockFor(TMainForm& main)
    {
        // The callback locks every listed folder through LockAllListed and sends any messages to
        // the collector; report turns messages into boxes.
        auto lock = std::make_unique<app::SessionLock>(
            true, [this](store::UserNotifier& collector) { app::LockAllListed(owner, collector, exeDir()); }, report,
            delay);
        // main is captured by reference; each test declares the lock after main, so the lock is
        // destroyed first.
        lock->setLogOut([&main] { main.logOutWithSession(); });
        return lock;
    }
    static mode_t modeOf(const std::string& path)
    {
        struct stat info {};
        // Keeps only the permission bits; a failed stat gives 07777, so a missing folder never
        // reads as mode 0.
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
    }
};

TEST_F(SessionLockWindowTest, WithoutTheLogOutTheWindowShowsTheRowsTheLockSaved)
{
    // With log-out off, the session lock only locks the folders and the user stays logged in.
    services.settings.logoutOnSessionLock = false;
    listOpen({"A", "B"});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    const auto lock = lockFor(main);

    lock->handle(app::SessionEvent::ScreenLocked);
    EXPECT_TRUE(main.loggedIn());
    EXPECT_EQ(storedStates(), (std::vector<std::string>{"Encrypted", "Encrypted"}));
    EXPECT_EQ(shownStates(main), (std::vector<std::string>{"Encrypted", "Encrypted"}));

    // unlockAll works from the states the lock saved, so both folders open again.
    main.unlockAll();  // the window goes on from the rows the lock saved
    EXPECT_EQ(storedStates(), (std::vector<std::string>{"Decrypted", "Decrypted"}));
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(SessionLockWindowTest, BeforeLogInTheWindowLoadsNothingAndLogInShowsTheLockedRows)
{
    listOpen({"A"});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    // The window is showing but still waits for the password.
    ASSERT_NE(firstShowing(main), nullptr);
    const auto lock = lockFor(main);

    // The lock acts on the saved list even though the window has not loaded it.
    lock->handle(app::SessionEvent::Sleeping);
    EXPECT_EQ(storedStates(), std::vector<std::string>{"Encrypted"});
    EXPECT_TRUE(main.list().empty()) << "the window still waits for the password";
    EXPECT_FALSE(main.loggedIn());

    main.passwordWindow()->passwordEdit()->setText(QStringLiteral("tavrin"));
    main.passwordWindow()->O_BU_OKClick();
    ASSERT_TRUE(waitFor([&] { return main.loggedIn(); }));
    // After log-in the window loads the list as the lock left it.
    EXPECT_EQ(shownStates(main), std::vector<std::string>{"Encrypted"});
    EXPECT_EQ(storedStates(), std::vector<std::string>{"Encrypted"});
}

TEST_F(SessionLockWindowTest, TheSessionLockLogsOutAndNothingActsUntilThePasswordIsGivenAgain)
{
    for (const app::SessionEvent event : {app::SessionEvent::ScreenLocked, app::SessionEvent::Sleeping}) {
        SCOPED_TRACE(static_cast<int>(event));
        // The previous pass left A.. and B.. on disk; removing them lets listOpen make fresh open
        // folders.
        std::filesystem::remove_all(dir / "A..");
        std::filesystem::remove_all(dir / "B..");
        listOpen({"A", "B"});
        TMainForm main(services, owner);
        ConnectPasswordChange(main, newPassword);
        logIn(main);
        ASSERT_TRUE(main.isVisible());
        // A box left open must be closed by the log-out.
        QMessageBox leftOpen(QMessageBox::Question, QStringLiteral("Cindermoor"), QStringLiteral("Remove?"),
                             QMessageBox::Yes | QMessageBox::No);
        leftOpen.open();
        // An Enter pressed before the lock whose release comes after it.
        QTest::keyPress(main.listView(), Qt::Key_Return);
        const auto lock = lockFor(main);

        lock->handle(event);
        EXPECT_EQ(storedStates(), (std::vector<std::string>{"Encrypted", "Encrypted"}));
        EXPECT_FALSE(main.loggedIn());
        EXPECT_FALSE(main.isVisible());
        EXPECT_FALSE(leftOpen.isVisible());
        EXPECT_TRUE(main.list().empty()) << "no folder name is kept on screen";
        ASSERT_NE(main.passwordWindow(), nullptr);
        EXPECT_TRUE(waitFor([&] { return main.passwordWindow()->isVisible(); }));
        // Both tray items are disabled while logged out.
        EXPECT_FALSE(main.trayItem(TMainForm::EA)->isEnabled());
        EXPECT_FALSE(main.trayItem(TMainForm::DA)->isEnabled());

        // Whatever arrives before the password changes nothing.
        const int writes = fs.writes;
        QTest::keyRelease(main.listView(), Qt::Key_Return);
        // Another key's press ends a release's wait at once: what it would do is done now.
        QTest::keyPress(main.listView(), Qt::Key_Shift);
        // Each action is called while logged out and must change neither the disk nor the saved
        // list.
        main.unlockAll();
        main.toggleByKey();
        main.lockAll();
        main.addChosenFolder(dir.makeDir("C"));
        main.dropFiles({QUrl::fromLocalFile(QString::fromStdString(dir / "C"))});
        EXPECT_EQ(fs.writes, writes);
        EXPECT_EQ(storedStates(), (std::vector<std::string>{"Encrypted", "Encrypted"}));
        EXPECT_TRUE(fs.directoryExists(dir / "A..") && fs.directoryExists(dir / "B.."));

        main.passwordWindow()->passwordEdit()->setText(QStringLiteral("tavrin"));
        main.passwordWindow()->O_BU_OKClick();
        ASSERT_TRUE(waitFor([&] { return main.loggedIn(); }));
        EXPECT_TRUE(waitFor([&] { return main.isVisible(); })) << "the window comes back as it was";
        EXPECT_EQ(shownStates(main), (std::vector<std::string>{"Encrypted", "Encrypted"}));
        main.unlockAll();
        EXPECT_EQ(storedStates(), (std::vector<std::string>{"Decrypted", "Decrypted"}));
        // C is removed so the next pass starts without it.
        std::filesystem::remove_all(dir / "C");
    }
}

TEST_F(SessionLockWindowTest, AFolderOpenedOutsideWhileLoggedInIsClosedAgainWithinASecondAndNamed)
{
    listOpen({"A"});
    TMainForm main(services, owner);
    ConnectPasswordChange(main, newPassword);
    logIn(main);
    main.lockAll();
    const std::string locked = dir / "A..";
    // lockAll leaves A.. with no permission bits at all.
    ASSERT_EQ(modeOf(locked), 0u);

    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);  // as a file manager's Properties would
    // Within 1.8 seconds the running window puts the mode back to 0 on its own.
    EXPECT_TRUE(waitFor([&] { return modeOf(locked) == 0; }, 1800));
    ASSERT_EQ(boxes.texts.size(), 1u);
    // A single box says the folder was opened outside and names it by its unlocked path.
    EXPECT_NE(boxes.texts[0].find("opened outside Cindermoor"), std::string::npos);
    EXPECT_NE(boxes.texts[0].find(dir / "A"), std::string::npos);
    EXPECT_EQ(storedStates(), std::vector<std::string>{"Encrypted"});
}

}  // namespace
}  // namespace cm::ui
