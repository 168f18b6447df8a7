#include "ui/options/TFormOptions.h"

#include <QCloseEvent>

#include "ui/Dialogs.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/SkinCheckBox.h"
#include "ui/main/UnitMainForm.h"

namespace cm::ui {

namespace {

SkinCheckBox* checkBox(QWidget* parent, const char* name, int top)
{
    auto* box = new SkinCheckBox(QSize(249, 19), parent);
    box->setObjectName(QLatin1String(name));
    box->move(21, top);
    return box;
}

}  // namespace

TFormOptions::TFormOptions()
    : ShapedWindow(QStringLiteral(":/images/options/background.svg"), nullptr, Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormOptions"));
    setWindowTitle(QStringLiteral("Options"));
    m_canAppectDir = checkBox(this, "O_CB_CanAppectDir", 48);
    m_jiaMiAllDir = checkBox(this, "O_CB_JiaMiAllDir", 72);
    m_jieMiAllDir = checkBox(this, "O_CB_JieMiAllDir", 96);
    m_jiaMiNow = checkBox(this, "O_CB_JiaMiNow", 120);
    auto* ok = ImageButton::create(this, "Button2", "small/ok", {142, 148});
    auto* cancel = ImageButton::create(this, "Button1", "small/cancel", {206, 148});
    connect(ok, &QAbstractButton::clicked, this, &TFormOptions::Button2Click);
    connect(cancel, &QAbstractButton::clicked, this, &TFormOptions::Button1Click);
}

void TFormOptions::showEvent(QShowEvent* event)
{
    ShapedWindow::showEvent(event);
    if (!m_mainForm)
        return;
    // The names and the flags cross over: the labels say which is which.
    const store::Options& options = m_mainForm->options();
    m_canAppectDir->setChecked(options.appectDir);
    m_jiaMiAllDir->setChecked(options.jieMi);
    m_jieMiAllDir->setChecked(options.jiaMi);
    m_jiaMiNow->setChecked(options.jiaMiNow);
}

void TFormOptions::Button2Click()
{
    if (m_mainForm) {
        store::Options& options = m_mainForm->options();
        options.appectDir = m_canAppectDir->isChecked();
        options.jieMi = m_jiaMiAllDir->isChecked();
        options.jiaMi = m_jieMiAllDir->isChecked();
        options.jiaMiNow = m_jiaMiNow->isChecked();
        m_mainForm->ApplyDropAcceptance();
        if (!m_mainForm->saveOptionsGuarded())
            return;  // the file could not be written: the window stays, the user sees why
    }
    close();
}

void TFormOptions::Button1Click()
{
    close();
}

void TFormOptions::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_mainForm)
        m_mainForm->setEnabled(true);
}

}  // namespace cm::ui
