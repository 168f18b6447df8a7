#pragma once

#include "ui/controls/ShapedWindow.h"

namespace cm::ui {

class SkinCheckBox;
class TMainForm;

/// The options window: four check boxes over four flags of the options record. OK copies them
/// into the record, re-applies drop acceptance and saves the options file; Cancel drops the
/// changes. The main window is disabled while it is open.
class TFormOptions final : public ShapedWindow {
    Q_OBJECT

public:
    TFormOptions();

    /// The main window whose record this window edits (set once both exist).
    void setMainForm(TMainForm* mainForm) { m_mainForm = mainForm; }

    void Button2Click();  // OK
    void Button1Click();  // Cancel

    SkinCheckBox* canAppectDir() const { return m_canAppectDir; }
    SkinCheckBox* jiaMiAllDir() const { return m_jiaMiAllDir; }
    SkinCheckBox* jieMiAllDir() const { return m_jieMiAllDir; }
    SkinCheckBox* jiaMiNow() const { return m_jiaMiNow; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TMainForm* m_mainForm = nullptr;
    SkinCheckBox* m_canAppectDir = nullptr;
    SkinCheckBox* m_jiaMiAllDir = nullptr;
    SkinCheckBox* m_jieMiAllDir = nullptr;
    SkinCheckBox* m_jiaMiNow = nullptr;
};

}  // namespace cm::ui
