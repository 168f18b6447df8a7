#pragma once

#include <exception>
#include <string>

#include "store/UserNotifier.h"

namespace cm::app {

/// The modal boxes the start-up logic needs before any tool window exists. The windows implement
/// it; the terminal build and the tests answer it their own way.
class Prompts {
public:
    virtual ~Prompts() = default;
    /// A modal text input box for a question that is no secret: the text shows as it is typed.
    /// Cancelling gives the empty text.
    virtual std::string askText(const std::string& caption, const std::string& prompt) = 0;
    /// A modal input box for a password: what is typed is never shown. Cancelling gives the
    /// empty text.
    virtual std::string askPassword(const std::string& caption, const std::string& prompt) = 0;
    /// A modal message box with an OK button.
    virtual void showMessage(const std::string& text) = 0;
    /// The standard error box of a failure that ends the current operation.
    virtual void showError(const std::string& text) = 0;
};

/// Lets the store's routines show their messages through the prompts.
class PromptsNotifier final : public store::UserNotifier {
public:
    explicit PromptsNotifier(Prompts& prompts)
        : m_prompts(prompts)
    {
    }
    void showMessage(const std::string& text) override { m_prompts.showMessage(text); }

private:
    Prompts& m_prompts;
};

/// Runs the work of one user action; a file-system or store failure shows the standard error box
/// and the tool goes on. Returns whether the work ran to its end.
template <typename Work> bool guarded(Prompts& prompts, Work&& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        // FileError, StoreError, ListLoadError, SkinError: all carry a message for the user.
        prompts.showError(error.what());
    }
    return false;
}

}  // namespace cm::app
