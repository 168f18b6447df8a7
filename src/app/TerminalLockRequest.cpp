#include "app/TerminalLockRequest.h"

#include <exception>

#include <sodium.h>

#include "app/CommandLine.h"
#include "app/LockRequest.h"
#include "app/PasswordStep.h"
#include "app/Prompts.h"
#include "platform/FileSystem.h"
#include "store/DataPaths.h"

namespace cm::app {

namespace {

bool passwordAccepted(const store::StoreContext& ctx, Prompts& prompts, const std::string& userFile)
{
    PasswordStep step;
    for (;;) {
        std::string typed
            = prompts.askPassword(std::string(kTerminalPasswordCaption), std::string(kTerminalPasswordPrompt));
        PasswordStep::Verdict verdict = PasswordStep::Verdict::Refused;
        try {
            verdict = step.check(ctx, userFile, typed);
        } catch (...) {
            sodium_memzero(typed.data(), typed.size());
            throw;
        }
        sodium_memzero(typed.data(), typed.size());
        if (verdict == PasswordStep::Verdict::Accepted)
            return true;
        if (verdict == PasswordStep::Verdict::Refused)
            break;
        prompts.showMessage(step.wrongMessage());
    }
    prompts.showMessage(std::string(kTerminalPasswordRefused));
    return false;
}

}  // namespace

int RunLockRequestOnTerminal(store::ListOwner& owner, Prompts& prompts, const std::string& exeDir,
                             const CommandLine& commandLine)
{
    const store::StoreContext& ctx = owner.context();
    using Outcome = store::ListOwner::Outcome;
    Outcome outcome = Outcome::Done;
    try {
        if (!passwordAccepted(ctx, prompts, store::UserFilePath(exeDir)))
            return 1;
        outcome = RunLockRequest(owner, exeDir, commandLine);
    } catch (const std::exception& error) {
        prompts.showError(error.what());
        return 1;
    }
    if (const std::string notice = LockRequestNotice(commandLine, outcome); !notice.empty())
        prompts.showMessage(notice);
    return LockRequestExitStatus(outcome);
}

}  // namespace cm::app
