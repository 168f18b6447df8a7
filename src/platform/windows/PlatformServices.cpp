#include "platform/PlatformServices.h"

#include "platform/windows/ShellOpener.h"
#include "platform/windows/WinFileSystem.h"
#include "platform/windows/WinPaths.h"
#include "platform/windows/WinRegistry.h"

namespace cm::platform {

PlatformServices createPlatformServices()
{
    PlatformServices services;
    services.fs = std::make_unique<WinFileSystem>();
    services.registry = std::make_unique<WinRegistry>();
    services.opener = std::make_unique<ShellOpener>();
    services.perUserDataFolder = localAppDataFolder() + "\\Cindermoor\\";
    // The mutex is a named kernel object; the file managers' menu files have no place here.
    return services;
}

}  // namespace cm::platform
