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
store::ListOwner::Outcome RunLockRequest(platform::FileSystem& fs, store::UserNotifier& notifier, std::uint8_t lineKey,
                                         const std::string& exeDir, const CommandLine& commandLine);

}  // namespace cm::app
