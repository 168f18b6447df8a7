#include "app/TerminalLockRequest.h"

#include <exception>

#include <sodium.h>

#include "app/CommandLine.h"
#include "app/LockRequest.h"
#include "app/Prompts.h"
#include "platform/FileSystem.h"
#include "store/DataPaths.h"
#include "store/PasswordFile.h"

namespace cm::app {

namespace {

constexpr int kTries = 4;

bool passwordAccepted(const store::StoreContext& ctx, Prompts& prompts, const std::string& userFile)
{
    for (int left = kTries - 1; left >= 0; --left) {
        std::string typed
            = prompts.askPassword(std::string(kTerminalPasswordCaption), std::string(kTerminalPasswordPrompt));
        const bool accepted = store::CheckPassword(ctx, userFile, typed);
        sodium_memzero(typed.data(), typed.size());
        if (accepted)
            return true;
        if (left > 0)
            prompts.showMessage("   The password is wrong.\rPlease input it again.\rYou can input it for "
                                + std::to_string(left) + " times.");
    }
    prompts.showMessage(std::string(kTerminalPasswordRefused));
    return false;
}

}  // namespace

int RunLockRequestOnTerminal(platform::FileSystem& fs, Prompts& prompts, std::uint8_t lineKey,
                             const std::string& exeDir, const CommandLine& commandLine)
{
    PromptsNotifier notifier(prompts);
    const store::StoreContext ctx{fs, notifier, lineKey};
    using Outcome = store::ListOwner::Outcome;
    Outcome outcome = Outcome::Done;
    try {
        if (!passwordAccepted(ctx, prompts, store::UserFilePath(exeDir)))
            return 1;
        outcome = RunLockRequest(fs, notifier, lineKey, exeDir, commandLine);
    } catch (const std::exception& error) {
        prompts.showError(error.what());
        return 1;
    }
    if (const std::string notice = LockRequestNotice(commandLine, outcome); !notice.empty())
        prompts.showMessage(notice);
    return LockRequestExitStatus(outcome);
}

}  // namespace cm::app
