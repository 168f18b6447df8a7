/*
 * Builds the options window's four skinned check boxes, loads them from an options record in edit,
 * and on OK emits a copy of that record with only the four flags replaced from the boxes. Every
 * other field comes back as edit received it, so edit must run before OK. OK never closes the
 * window itself; Cancel and any other close go through closeEvent, which emits closed.
 */
#include "ui/options/TFormOptions.h"

#include <QCloseEvent>

#include "ui/controls/ImageButton.h"
#include "ui/controls/SkinCheckBox.h"

namespace cm::ui {

namespace {

// Every box is 249 by 19 at left 21, so only the top differs, stepping 24 pixels from 48 to 120.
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

void TFormOptions::edit(const store::Options& options)
{
    // The names and the flags cross over: the labels say which is which.
    m_editing = options;
    m_canAppectDir->setChecked(options.appectDir);
    m_jiaMiAllDir->setChecked(options.jieMi);
    m_jieMiAllDir->setChecked(options.jiaMi);
    m_jiaMiNow->setChecked(options.jiaMiNow);
    show();
    raise();
}

void TFormOptions::Button2Click()
{
    // Copying the stored record keeps the fields that have no box.
    store::Options chosen = m_editing;
    chosen.appectDir = m_canAppectDir->isChecked();
    // Reads back with the same crossing as edit: jiaMiAllDir shows jieMi and returns to jieMi, so
    // an untouched box leaves its flag unchanged.
    chosen.jieMi = m_jiaMiAllDir->isChecked();
    chosen.jiaMi = m_jieMiAllDir->isChecked();
    chosen.jiaMiNow = m_jiaMiNow->isChecked();
    Q_EMIT optionsChosen(chosen);
}

void TFormOptions::Button1Click()
{
    close();
}

void TFormOptions::closeEvent(QCloseEvent* event)
{
    event->accept();
    Q_EMIT closed();
}

}  // namespace cm::ui
