#include "app/LockRequest.h"

#include "app/CommandLine.h"
#include "app/HandOff.h"
#include "app/ShellVerbs.h"
#include "store/DataPaths.h"
#include "store/ListOwner.h"
#include "store/Messages.h"

namespace cm::app {

store::ListOwner::Outcome RunLockRequest(store::ListOwner& owner, const std::string& exeDir,
                                         const CommandLine& commandLine)
{
    const std::string& verb = commandLine.argument(2);
    if (verb != kVerbLock && verb != kVerbUnlock)
        return store::ListOwner::Outcome::Done;
    const store::ListOwner::Outcome outcome = verb == kVerbLock ? owner.commandLineLock(commandLine.argument(1))
                                                                : owner.commandLineUnlock(commandLine.argument(1));
    WriteReloadSignal(owner.context().fs, exeDir);
    return outcome;
}

std::string LockRequestNotice(const CommandLine& commandLine, store::ListOwner::Outcome outcome)
{
    using Outcome = store::ListOwner::Outcome;
    const std::string& verb = commandLine.argument(2);
    const std::string& folder = commandLine.argument(1);
    if (outcome == Outcome::Done || (verb != kVerbLock && verb != kVerbUnlock))
        return {};
    // A refused lock or unlock has said why; a folder not found would otherwise end without a word.
    if (outcome != Outcome::NotFound)
        return {};
    return std::string(verb == kVerbLock ? store::messages::kLockFailed : store::messages::kUnlockNotFound) + "\r"
        + folder;
}

int LockRequestExitStatus(store::ListOwner::Outcome outcome)
{
    return outcome == store::ListOwner::Outcome::Done ? 0 : 1;
}

}  // namespace cm::app
