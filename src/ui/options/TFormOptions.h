#pragma once

#include "store/Options.h"
#include "ui/controls/ShapedWindow.h"

namespace cm::ui {

class SkinCheckBox;

/// The options window: four check boxes over four flags of the options record. OK reports the
/// record with the boxes' flags (whoever owns the record applies, saves and closes the window);
/// Cancel drops the changes. The main window is disabled while it is open.
class TFormOptions final : public ShapedWindow {
    Q_OBJECT

public:
    TFormOptions();

    /// Shows the window with the record's four flags checked as they are.
    void edit(const store::Options& options);

    void Button2Click();  // OK
    void Button1Click();  // Cancel

    SkinCheckBox* canAppectDir() const { return m_canAppectDir; }
    SkinCheckBox* jiaMiAllDir() const { return m_jiaMiAllDir; }
    SkinCheckBox* jieMiAllDir() const { return m_jieMiAllDir; }
    SkinCheckBox* jiaMiNow() const { return m_jiaMiNow; }

Q_SIGNALS:
    /// OK: the record being edited, with the boxes' flags.
    void optionsChosen(const store::Options& options);
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    store::Options m_editing;
    SkinCheckBox* m_canAppectDir = nullptr;
    SkinCheckBox* m_jiaMiAllDir = nullptr;
    SkinCheckBox* m_jieMiAllDir = nullptr;
    SkinCheckBox* m_jiaMiNow = nullptr;
};

}  // namespace cm::ui
