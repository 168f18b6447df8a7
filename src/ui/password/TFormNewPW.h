#pragma once

#include <QPointer>

#include "ui/WindowServices.h"
#include "ui/controls/ShapedWindow.h"

class QLineEdit;

namespace cm::ui {

/// The change-password window. It lives for the whole run and is opened from the password
/// window, which it shows again when it closes.
class TFormNewPW final : public ShapedWindow {
    Q_OBJECT

public:
    explicit TFormNewPW(WindowServices& services);

    /// Shows the window on behalf of a (hidden, disabled) password window.
    void openFor(QWidget* passwordWindow);

    void O_BU_OKClick();
    void O_BU_CancleClick();

    QLineEdit* oldPassword()
    {
        buildControls();
        return m_oldPassword;
    }
    QLineEdit* newPassword()
    {
        buildControls();
        return m_edit1;
    }
    QLineEdit* confirmPassword()
    {
        buildControls();
        return m_confirm;
    }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();

    WindowServices& m_services;
    QPointer<QWidget> m_passwordWindow;
    QLineEdit* m_oldPassword = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLineEdit* m_userName = nullptr;
};

}  // namespace cm::ui
