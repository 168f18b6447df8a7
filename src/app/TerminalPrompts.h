#pragma once

#include "app/Prompts.h"

namespace cm::app {

/// Prompts on the terminal, for runs without windows. Typed passwords are not echoed.
class TerminalPrompts final : public Prompts {
public:
    std::string askText(const std::string& caption, const std::string& prompt) override;
    std::string askPassword(const std::string& caption, const std::string& prompt) override;
    void showMessage(const std::string& text) override;
    void showError(const std::string& text) override;
};

}  // namespace cm::app
