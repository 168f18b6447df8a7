#pragma once

#include <optional>
#include <string>

#include "app/PasswordStep.h"
#include "store/DirList.h"
#include "store/StoreContext.h"
#include "ui/WindowServices.h"
#include "ui/controls/ShapedWindow.h"

class QLabel;
class QLineEdit;

namespace cm::ui {

class ImageButton;

/// The password window. A right password is announced (log in, or run the command line's
/// request); every other way out ends the tool.
/// Created anew each time it is opened.
class TFormPassWord final : public ShapedWindow {
    Q_OBJECT

public:
    TFormPassWord(WindowServices& services, const store::StoreContext& ctx, bool commandLineMode);

    void O_BU_OKClick();
    void O_BU_CancleClick();
    void O_BU_EditPWClick();

    bool accepted() const { return m_accepted; }
    /// Tries left before the window gives up (all four at each showing).
    int triesLeft() const { return m_step.triesLeft(); }
    bool commandLineMode() const { return m_commandLineMode; }
    QLineEdit* passwordEdit() const { return m_password; }
    /// Whether the default-password banner (rather than the login banner) is shown.
    bool showsDefaultBanner() const;

Q_SIGNALS:
    /// In command-line mode with the verb Rescue: the password was right, the search may start.
    void rescueAccepted();
    /// In the normal start: the password was right, the main window logs in.
    void loggedIn();
    /// In command-line mode with a lock or unlock: the password was right, the request may run.
    void commandLineAccepted();
    /// The change-password button: this window has hidden itself for the change-password window,
    /// which comes back to it.
    void changePasswordRequested(QWidget* passwordWindow);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();

    WindowServices& m_services;
    const store::StoreContext& m_ctx;  // the list owner's, whose messages wait for its list lock
    const bool m_commandLineMode;
    bool m_accepted = false;
    app::PasswordStep m_step;  // the tries, as on the terminal
    bool m_ended = false;

    QLabel* m_image2 = nullptr;  // default-password banner
    QLabel* m_image3 = nullptr;  // login banner
    QLineEdit* m_password = nullptr;
    QLineEdit* m_userName = nullptr;
    ImageButton* m_editPassword = nullptr;
};

}  // namespace cm::ui
