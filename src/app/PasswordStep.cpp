#include "app/PasswordStep.h"

#include "store/PasswordFile.h"

namespace cm::app {

PasswordStep::Verdict PasswordStep::check(const store::StoreContext& ctx, const std::string& userFile,
                                          std::string_view typed)
{
    if (store::CheckPassword(ctx, userFile, typed))
        return Verdict::Accepted;
    if (m_left > 0)
        --m_left;
    return m_left > 0 ? Verdict::TryAgain : Verdict::Refused;
}

std::string PasswordStep::wrongMessage() const
{
    return "   The password is wrong.\rPlease input it again.\rYou can input it for " + std::to_string(m_left)
        + " times.";
}

}  // namespace cm::app
