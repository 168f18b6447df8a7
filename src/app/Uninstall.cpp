#include "app/Uninstall.h"

#include <charconv>
#include <cstdlib>

#include <sodium.h>

#include "app/Prompts.h"
#include "app/ShellVerbs.h"
#include "platform/FileError.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/PathSeparator.h"
#include "platform/Registry.h"
#include "store/DataPaths.h"
#include "store/DirListFile.h"
#include "store/ListOwner.h"
#include "store/Locker.h"
#include "store/PasswordFile.h"

namespace cm::app {

namespace {

constexpr int kGuardMilliseconds = 30'000;

// A stored stamp that is not a whole number was never written by the tool: no guard then.
std::optional<long long> parseStamp(const std::string& text)
{
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void removeDataFiles(platform::FileSystem& fs, const std::string& folder)
{
    for (const char* name : {"Item.fli", "Options.cfg", "User.1V1", "User.1V1.memo"}) {
        const std::string path = folder + name;
        if (fs.fileExists(path))
            fs.deleteFile(path);
    }
    if (fs.directoryExists(folder))
        fs.removeDirectory(folder);
}

}  // namespace

int UninstallStamp(const platform::Clock& clock)
{
    const platform::LocalTime now = clock.localNow();
    return now.minute * 60'000 + now.second * 1'000 + now.millisecond;
}

UninstallOutcome RunUninstallMode(UninstallServices& services)
{
    platform::FileSystem& fs = services.fs;
    platform::Registry& registry = services.registry;
    PromptsNotifier notifier(services.prompts);
    const store::StoreContext ctx{fs, notifier, services.settings.lineKey};

    RemoveVerbs(registry);
    try {
        RemoveFileManagerVerbs(fs, services.fileManagers);
    } catch (const platform::FileError& error) {
        services.prompts.showError(error.what());  // the uninstall goes on
    }

    const auto root = platform::RegistryRoot::CurrentUser;
    const std::string key(kUninstallStampKey);
    const std::string valueName(kUninstallStampValue);
    registry.createKey(root, key);
    const int stamp = UninstallStamp(services.clock);
    if (const auto last = parseStamp(registry.readString(root, key, valueName).value_or(""));
        last && std::llabs(stamp - *last) < kGuardMilliseconds)
        return UninstallOutcome::Throttled;

    const std::string userFile = store::UserFilePath(services.exeDir);
    if (!fs.fileExists(userFile))
        store::WritePasswordFile(ctx, userFile, services.settings.defaultPassword, "");
    registry.writeString(root, key, valueName, std::to_string(stamp));

    std::string typed = services.prompts.askPassword(std::string(kUninstallCaption), std::string(kUninstallPrompt));
    const bool accepted = store::CheckPassword(ctx, userFile, typed);
    sodium_memzero(typed.data(), typed.size());
    if (!accepted) {
        services.prompts.showMessage(std::string(kUninstallRefused));
        return UninstallOutcome::Refused;
    }

    // Both kinds of lock are undone through the list's owner, then every folder is looked at on
    // the disk: one still hidden keeps the list and the password, so that nothing is stranded.
    std::string stillHidden;
    try {
        store::ListOwner owner(fs, notifier, services.settings.lineKey, store::ItemFilePath(services.exeDir));
        owner.logIn([&] {
            owner.unlockAll(false);
            for (const store::DirEntry& row : owner.list()) {
                if (!store::FolderStillHidden(fs, row))
                    continue;
                stillHidden += '\r';
                stillHidden += store::RefusedFolder(fs, row.path(), store::LockedLocation(fs, row));
            }
            return true;
        });
    } catch (const std::exception& error) {
        services.prompts.showError(error.what());  // a damaged list: nothing can be checked
        services.prompts.showMessage(std::string(kUninstallIncomplete));
        return UninstallOutcome::Incomplete;
    }
    if (!stillHidden.empty()) {
        services.prompts.showMessage(std::string(kUninstallIncomplete) + stillHidden);
        return UninstallOutcome::Incomplete;
    }

    const std::string hidden = store::DataDirectory(services.exeDir);
    const std::string plain = store::PlainDataDirectory(services.exeDir);
    if (fs.moveFolder(hidden, plain) == platform::MoveResult::Moved) {
        removeDataFiles(fs, plain + platform::kPathSeparator);
    } else if (fs.directoryExists(hidden)) {
        // The plain name is taken (or the folder is in use): dissolve the data directory where it
        // is rather than deleting files of that name from a folder that is not ours.
        removeDataFiles(fs, hidden);
    }

    services.prompts.showMessage(std::string(kUninstallDone));
    return UninstallOutcome::Done;
}

}  // namespace cm::app
