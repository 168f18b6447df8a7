#include "ui/password/TFormNewPW.h"

#include <sodium.h>

#include <QCloseEvent>
#include <QLineEdit>

#include "app/Prompts.h"
#include "platform/FileSystem.h"
#include "store/DataPaths.h"
#include "store/PasswordFile.h"
#include "ui/Dialogs.h"
#include "ui/WindowServices.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/MaskedEdit.h"

namespace cm::ui {

namespace {

// The typed texts as bytes, wiped when they go.
struct Typed {
    explicit Typed(const QLineEdit* edit)
        : bytes(edit->text().toUtf8())
    {
    }
    ~Typed() { sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size())); }
    Typed(const Typed&) = delete;
    Typed& operator=(const Typed&) = delete;
    std::string_view view() const { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }
    QByteArray bytes;
};

}  // namespace

TFormNewPW::TFormNewPW(WindowServices& services)
    : ShapedWindow(QStringLiteral(":/images/newpw/background.svg"), nullptr, Qt::WindowStaysOnTopHint)
    , m_services(services)
{
    setObjectName(QStringLiteral("FormNewPW"));
    setWindowTitle(QStringLiteral("Change Password"));
}

void TFormNewPW::buildControls()
{
    // Made when first needed: the window is seldom opened, and the first window with line edits
    // that start-up builds pays a one-time cost that the password window pays anyway. Made
    // before the window shows: children made later stay hidden unless shown one by one.
    if (m_oldPassword)
        return;
    m_oldPassword = CreateMaskedEdit(this, "O_ED_OldPassWord", {168, 48, 146, 24});
    m_edit1 = CreateMaskedEdit(this, "Edit1", {168, 84, 146, 24});
    m_confirm = CreateMaskedEdit(this, "O_ED_PassWord", {168, 120, 146, 24});
    m_userName = new QLineEdit(this);  // lies outside the window: its text is always empty
    m_userName->setObjectName(QStringLiteral("O_ED_UserName"));
    m_userName->hide();
    auto* ok = ImageButton::create(this, "O_BU_OK", "common/ok", {176, 160});
    auto* cancel = ImageButton::create(this, "O_BU_Cancle", "common/cancel", {250, 160});
    connect(ok, &QAbstractButton::clicked, this, &TFormNewPW::O_BU_OKClick);
    connect(cancel, &QAbstractButton::clicked, this, &TFormNewPW::O_BU_CancleClick);
    connect(m_confirm, &QLineEdit::returnPressed, this, &TFormNewPW::O_BU_OKClick);
    // Shown explicitly as well, so that they show even when made while the window is showing.
    for (QWidget* control :
         {static_cast<QWidget*>(m_oldPassword), static_cast<QWidget*>(m_edit1), static_cast<QWidget*>(m_confirm),
          static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)})
        control->show();
}

void TFormNewPW::openFor(QWidget* passwordWindow)
{
    m_passwordWindow = passwordWindow;
    buildControls();
    show();
    raise();
    activateWindow();
}

void TFormNewPW::showEvent(QShowEvent* event)
{
    buildControls();
    ShapedWindow::showEvent(event);
    m_oldPassword->clear();
    m_confirm->clear();
    m_edit1->clear();
    m_oldPassword->setFocus();
}

void TFormNewPW::O_BU_OKClick()
{
    buildControls();
    // A failed check or write leaves the window as it was.
    const bool done = guarded(m_services.dialogs, [this] {
        app::PromptsNotifier notifier(m_services.dialogs);
        store::StoreContext ctx{m_services.fs, notifier, m_services.settings.lineKey};
        const std::string file = store::UserFilePath(m_services.exeDir);
        const Typed oldPassword(m_oldPassword);
        const Typed newPassword(m_edit1);
        const Typed confirm(m_confirm);
        const std::string userName = m_userName->text().toStdString();
        const bool same = newPassword.view() == confirm.view();
        if (m_services.fs.fileExists(file)) {
            if (!store::CheckPassword(ctx, file, oldPassword.view()))
                m_services.dialogs.showMessage(
                    "   Your input is defferent from the old password.\rPlease input again.");
            else if (!same)
                m_services.dialogs.showMessage(
                    "   The confirm new password is different from the fist.\rPlease input again.");
            else
                store::WritePasswordFile(ctx, file, confirm.view(), userName);
        } else if (same) {
            store::WritePasswordFile(ctx, file, confirm.view(), userName);
        }
    });
    if (done)
        close();
}

void TFormNewPW::O_BU_CancleClick()
{
    close();
}

void TFormNewPW::closeEvent(QCloseEvent* event)
{
    if (m_oldPassword) {
        m_oldPassword->clear();
        m_edit1->clear();
        m_confirm->clear();
    }
    event->accept();
    if (m_passwordWindow) {
        m_passwordWindow->setEnabled(true);
        m_passwordWindow->show();
    }
}

}  // namespace cm::ui
