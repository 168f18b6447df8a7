#include "app/TerminalLockRequest.h"

#include <exception>

#include <sodium.h>

#include "app/CommandLine.h"
#include "app/LockRequest.h"
#include "app/Prompts.h"
#include "app/ShellVerbs.h"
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
    try {
        if (!passwordAccepted(ctx, prompts, store::UserFilePath(exeDir)))
            return 1;
        RunLockRequest(fs, notifier, lineKey, exeDir, commandLine);
    } catch (const std::exception& error) {
        prompts.showError(error.what());
        return 1;
    }
    // Told by the disk, not by the list: a refused lock leaves the folder open at its path.
    std::string folder = commandLine.argument(1);
    if (folder.ends_with("..") && !fs.directoryExists(folder))
        folder.resize(folder.size() - 2);  // an unlock may name the folder by its locked name
    const bool open = fs.directoryExists(folder) && !fs.folderAccess(folder).withdrawn;
    return open == (commandLine.argument(2) == kVerbUnlock) ? 0 : 1;
}

}  // namespace cm::app
