/*
 * Drives a main window through its password window for UI tests: firstShowing shows the window and
 * waits until its password window is visible, and logIn types the password writeDefaultPassword
 * stores, presses OK and waits until the window reports a login. storedStates reads the list file
 * back through the fixture's store context.
 */
#include "support/UiFixture.h"

#include <QLineEdit>
#include <QTest>

#include "support/StoreFixture.h"
#include "ui/password/TFormPassWord.h"

namespace cm::test {

ui::TFormPassWord* UiFixture::firstShowing(ui::TMainForm& main)
{
    main.show();
    EXPECT_TRUE(waitFor([&] { return main.passwordWindow() && main.passwordWindow()->isVisible(); }));
    return main.passwordWindow();
}

void UiFixture::logIn(ui::TMainForm& main)
{
    ui::TFormPassWord* window = firstShowing(main);
    ASSERT_NE(window, nullptr);
    window->passwordEdit()->setText(QStringLiteral("tavrin"));
    window->O_BU_OKClick();
    ASSERT_TRUE(waitFor([&] { return main.loggedIn(); }));
}

std::vector<std::string> UiFixture::storedStates() const
{
    return StoredStates(ctx, itemFile());
}

}  // namespace cm::test
