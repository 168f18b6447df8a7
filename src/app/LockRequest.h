#pragma once

#include <cstdint>
#include <string>

#include "store/ListOwner.h"

namespace cm::platform {
class FileSystem;
}

namespace cm::app {

struct CommandLine;

/// The one lock (`JiaMi`) or unlock (`JieMi`) of a command-line run, once its password has been
/// accepted: the list changes through its owner, then a running instance is told to reload it.
/// Any other verb changes nothing and is done. Messages reach the notifier once the list file is
/// unlocked; failures throw (FileError, StoreError) with the list file as it was.
store::ListOwner::Outcome RunLockRequest(store::ListOwner& owner, const std::string& exeDir,
                                         const CommandLine& commandLine);

/// What the user is told of a request that did not end as asked, beyond what the list's owner
/// said already (a refused lock has named what holds the folder); empty when nothing more is
/// due. The same words on the terminal and in the tool's box.
std::string LockRequestNotice(const CommandLine& commandLine, store::ListOwner::Outcome outcome);

/// The exit status of a command-line run: 0 when the folder is locked or open as asked, else 1.
int LockRequestExitStatus(store::ListOwner::Outcome outcome);

}  // namespace cm::app
