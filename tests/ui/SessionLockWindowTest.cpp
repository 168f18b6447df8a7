// The main window beside the lock with the session: it shows what the lock saved, and before
// log-in it neither loads nor writes the list.

#include <gtest/gtest.h>

#include "app/SessionLock.h"
#include "support/UiFixture.h"
#include "ui/main/UnitMainForm.h"
#include "ui/password/TFormNewPW.h"
#include "ui/password/TFormPassWord.h"

namespace cm::ui {
namespace {

class SessionLockWindowTest : public test::UiFixture {
protected:
    SessionLockWindowTest() { writeDefaultPassword(); }

    void listOpen(std::initializer_list<const char*> names)
    {
        store::DirList list;
        for (const char* name : names)
            ASSERT_TRUE(store::AddDir(ctx, list, dir.makeDir(name), store::kStateDecrypted, ""));
        store::SaveDirList(ctx, list, itemFile());
    }
    std::vector<std::string> shownStates(TMainForm& main)
    {
        std::vector<std::string> states;
        for (const store::DirEntry& row : main.list())
            states.emplace_back(row.stateWord());
        return states;
    }

    struct NoDelay final : app::SleepDelay {
        void take() override {}
        void release() override {}
    } delay;
    app::PromptsNotifier report{boxes};
    TFormNewPW newPassword{services};

    // Wired as the program wires it: the lock-all saves, then the window takes the saved rows.
    app::SessionLock lockFor(TMainForm& main)
    {
        return app::SessionLock(
            true,
            [this, &main](store::UserNotifier& collector) {
                app::LockAllListed(fs, collector, store::kDefaultLineKey, exeDir());
                main.listChangedOutside();
            },
            report, delay);
    }
};

TEST_F(SessionLockWindowTest, AfterLogInTheWindowShowsTheRowsTheLockSaved)
{
    listOpen({"A", "B"});
    TMainForm main(services, newPassword);
    logIn(main);
    app::SessionLock lock = lockFor(main);

    lock.handle(app::SessionEvent::ScreenLocked);
    EXPECT_EQ(storedStates(), (std::vector<std::string>{"Encrypted", "Encrypted"}));
    EXPECT_EQ(shownStates(main), (std::vector<std::string>{"Encrypted", "Encrypted"}));

    main.unlockAll();  // the window goes on from the rows the lock saved
    EXPECT_EQ(storedStates(), (std::vector<std::string>{"Decrypted", "Decrypted"}));
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(SessionLockWindowTest, BeforeLogInTheWindowLoadsNothingAndLogInShowsTheLockedRows)
{
    listOpen({"A"});
    TMainForm main(services, newPassword);
    ASSERT_NE(firstShowing(main), nullptr);
    app::SessionLock lock = lockFor(main);

    lock.handle(app::SessionEvent::Sleeping);
    EXPECT_EQ(storedStates(), std::vector<std::string>{"Encrypted"});
    EXPECT_TRUE(main.list().empty()) << "the window still waits for the password";
    EXPECT_FALSE(main.loggedIn());

    main.passwordWindow()->passwordEdit()->setText(QStringLiteral("tavrin"));
    main.passwordWindow()->O_BU_OKClick();
    ASSERT_TRUE(waitFor([&] { return main.loggedIn(); }));
    EXPECT_EQ(shownStates(main), std::vector<std::string>{"Encrypted"});
    EXPECT_EQ(storedStates(), std::vector<std::string>{"Encrypted"});
}

}  // namespace
}  // namespace cm::ui
