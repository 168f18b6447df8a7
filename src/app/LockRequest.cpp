#include "app/LockRequest.h"

#include "app/CommandLine.h"
#include "app/HandOff.h"
#include "app/ShellVerbs.h"
#include "store/DataPaths.h"
#include "store/ListOwner.h"

namespace cm::app {

store::ListOwner::Outcome RunLockRequest(platform::FileSystem& fs, store::UserNotifier& notifier, std::uint8_t lineKey,
                                         const std::string& exeDir, const CommandLine& commandLine)
{
    const std::string& verb = commandLine.argument(2);
    if (verb != kVerbLock && verb != kVerbUnlock)
        return store::ListOwner::Outcome::Done;
    store::ListOwner owner(fs, notifier, lineKey, store::ItemFilePath(exeDir));
    const store::ListOwner::Outcome outcome = verb == kVerbLock ? owner.commandLineLock(commandLine.argument(1))
                                                                : owner.commandLineUnlock(commandLine.argument(1));
    WriteReloadSignal(fs, exeDir);
    return outcome;
}

}  // namespace cm::app
