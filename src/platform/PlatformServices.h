#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/DocumentOpener.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

namespace cm::platform {

/// The operating system's services as the program uses them, made once in main().
struct PlatformServices {
    std::unique_ptr<FileSystem> fs;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<DocumentOpener> opener;
    /// Where everything the tool writes goes when the program's own folder cannot be written;
    /// ends in a separator.
    std::string perUserDataFolder;
    /// Where the instance mutex lives, where the platform needs a folder for it.
    std::string mutexFolder;
    /// The folders the Linux file managers read their menu entries from; all empty where there
    /// are no such file managers.
    std::string home;
    std::string dataHome;
    std::string configHome;
    std::vector<std::string> configDirs;
};

PlatformServices createPlatformServices();

}  // namespace cm::platform
