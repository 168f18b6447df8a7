#pragma once

#include <string>
#include <string_view>

#include "store/StoreContext.h"

namespace cm::app {

/// The password step of a log-in, the same behind the password window and on the terminal: four
/// tries; each wrong one but the last is told with the tries still left, the last ends the step.
class PasswordStep final {
public:
    static constexpr int kTries = 4;

    enum class Verdict {
        Accepted,
        TryAgain,  ///< wrong; wrongMessage() says how many tries are left
        Refused,  ///< wrong for the last time
    };

    /// Checks one try against the password file. A check that fails (FileError, StoreError)
    /// throws and uses up no try. The caller wipes what was typed.
    Verdict check(const store::StoreContext& ctx, const std::string& userFile, std::string_view typed);

    /// "The password is wrong", with the tries left.
    std::string wrongMessage() const;

    int triesLeft() const { return m_left; }

    /// All tries again, as at each showing of the password window.
    void restart() { m_left = kTries; }

private:
    int m_left = kTries;
};

}  // namespace cm::app
