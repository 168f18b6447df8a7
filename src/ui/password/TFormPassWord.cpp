/*
 * Shows the password prompt with one of two banners, checks each typed password through an
 * app::PasswordStep, and turns the way the window closes into a single outcome. FormShow runs on
 * every showing: it clears the accepted flag, restarts the step and shows the default-password
 * banner while the stored password is still the configured default. OK hands the typed bytes to
 * the step, wipes them, then either asks again or closes. closeEvent then emits loggedIn,
 * rescueAccepted or commandLineAccepted, or ends the tool. The window deletes itself on close, so
 * each opening needs a new one.
 */
#include "ui/password/TFormPassWord.h"

#include <sodium.h>

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>

#include "app/Prompts.h"
#include "platform/FileSystem.h"
#include "store/DataPaths.h"
#include "store/PasswordFile.h"
#include "ui/Dialogs.h"
#include "ui/WindowServices.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/MaskedEdit.h"
#include "ui/controls/Pictures.h"
#include "ui/password/DefaultBanner.h"
#include "ui/password/TFormNewPW.h"

namespace cm::ui {

TFormPassWord::TFormPassWord(WindowServices& services, const store::StoreContext& ctx, bool commandLineMode)
    : ShapedWindow(QStringLiteral(":/images/password/background.svg"), nullptr, Qt::WindowStaysOnTopHint)
    , m_services(services)
    , m_ctx(ctx)
    , m_commandLineMode(commandLineMode)
{
    setObjectName(QStringLiteral("FormPassWord"));
    setWindowTitle(QStringLiteral("Input Password"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_image2 = new QLabel(this);
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image2->setGeometry(20, 40, 256, 34);
    // Both banners share one rectangle; FormShow makes exactly one of them visible.
    m_image2->setPixmap(DefaultPasswordBanner(services.settings.defaultPassword));
    m_image3 = new QLabel(this);
    m_image3->setObjectName(QStringLiteral("Image3"));
    m_image3->setGeometry(20, 40, 256, 34);
    m_image3->setPixmap(Picture(QStringLiteral(":/images/password/banner-login.svg")));

    m_password = CreateMaskedEdit(this, "O_ED_PassWord", {96, 84, 180, 24});
    m_userName = new QLineEdit(this);  // never shown: its text is always empty
    m_userName->setObjectName(QStringLiteral("O_ED_UserName"));
    m_userName->hide();

    m_editPassword = ImageButton::create(this, "O_BU_EditPW", "password/change", {20, 128});
    auto* ok = ImageButton::create(this, "O_BU_OK", "common/ok", {146, 128});
    auto* cancel = ImageButton::create(this, "O_BU_Cancle", "common/cancel", {214, 128});
    // The change-password button is offered only in the normal start.
    m_editPassword->setVisible(!commandLineMode);

    connect(ok, &QAbstractButton::clicked, this, &TFormPassWord::O_BU_OKClick);
    connect(cancel, &QAbstractButton::clicked, this, &TFormPassWord::O_BU_CancleClick);
    connect(m_editPassword, &QAbstractButton::clicked, this, &TFormPassWord::O_BU_EditPWClick);
    connect(m_password, &QLineEdit::returnPressed, this, &TFormPassWord::O_BU_OKClick);
}

bool TFormPassWord::showsDefaultBanner() const
{
    return !m_image2->isHidden();
}

void TFormPassWord::showEvent(QShowEvent* event)
{
    ShapedWindow::showEvent(event);
    FormShow();
}

void TFormPassWord::FormShow()
{
    m_accepted = false;
    m_password->setFocus();
    bool isDefault = false;
    // If the check fails inside guarded, isDefault stays false and the login banner shows.
    guarded(m_services.dialogs, [&] {
        isDefault = store::IsDefaultPassword(m_ctx, store::UserFilePath(m_services.exeDir),
                                             m_services.settings.defaultPassword);
    });
    m_image2->setVisible(isDefault);
    m_image3->setVisible(!isDefault);
    m_step.restart();
}

void TFormPassWord::O_BU_OKClick()
{
    // Copied into bytes of its own so they can be wiped after the check.
    QByteArray typed = m_password->text().toUtf8();
    auto verdict = app::PasswordStep::Verdict::Refused;
    bool checked = false;
    guarded(m_services.dialogs, [&] {
        verdict = m_step.check(m_ctx, store::UserFilePath(m_services.exeDir),
                               std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
        // Set only when check returned, which tells a failed check apart from a verdict.
        checked = true;
    });
    // Wiped whatever the outcome, since this runs after guarded returns.
    sodium_memzero(typed.data(), static_cast<std::size_t>(typed.size()));
    if (!checked)
        return;  // the check gave no answer: the window stays as it was
    // Refused closes like Accepted; closeEvent tells the two apart by m_accepted.
    m_accepted = verdict == app::PasswordStep::Verdict::Accepted;
    if (verdict == app::PasswordStep::Verdict::TryAgain) {
        m_services.dialogs.showMessage(m_step.wrongMessage());
        m_password->clear();
        m_password->setFocus();
        return;
    }
    close();
}

void TFormPassWord::O_BU_CancleClick()
{
    if (m_commandLineMode) {
        // Marks the window ended, so a close that follows does not end the tool a second time.
        m_ended = true;
        m_services.endTool(kExitNotDone);
        return;
    }
    close();
}

void TFormPassWord::O_BU_EditPWClick()
{
    // Hidden and disabled before the signal, so the change-password window, which enables and
    // shows it again when it closes, finds it out of the way.
    hide();
    setEnabled(false);
    Q_EMIT changePasswordRequested(this);
}

void TFormPassWord::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The field is cleared on every close, even one after the tool has ended.
    m_password->clear();
    if (m_ended)
        return;
    m_ended = true;
    // Any close without a right password ends the tool: kExitNotDone from the command line, 0
    // otherwise.
    if (!m_accepted) {
        // A command-line run that asked for something ends as on the terminal: not done.
        m_services.endTool(m_commandLineMode ? kExitNotDone : 0);
        return;
    }
    if (!m_commandLineMode) {
        Q_EMIT loggedIn();  // the main window takes over
        return;
    }
    if (m_services.commandLine.isRescue()) {
        Q_EMIT rescueAccepted();  // the search window takes over and ends the tool
        return;
    }
    Q_EMIT commandLineAccepted();  // the main window runs the request and ends the tool
}

}  // namespace cm::ui
