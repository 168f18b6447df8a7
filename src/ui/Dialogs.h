#pragma once

#include <functional>
#include <string>

#include <QLineEdit>
#include <QString>

#include "app/Prompts.h"
#include "store/UserNotifier.h"

class QWidget;

namespace cm::ui {

/// The one place that shows the tool's modal boxes: information boxes with an OK button, the
/// standard error box, and the text and password input boxes. The core reaches them through
/// app::Prompts and store::UserNotifier.
class Dialogs final : public app::Prompts, public store::UserNotifier {
public:
    explicit Dialogs(QString title);

    std::string askText(const std::string& caption, const std::string& prompt) override;
    std::string askPassword(const std::string& caption, const std::string& prompt) override;
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;

    /// The tool's texts break lines with a lone CR; a Qt box wants LF.
    static QString displayText(const std::string& text);

private:
    static std::string ask(const std::string& caption, const std::string& prompt, QLineEdit::EchoMode echo);

    QString m_title;
};

using app::guarded;

}  // namespace cm::ui
