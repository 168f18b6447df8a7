#include "platform/PlatformServices.h"

#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/RegFileRegistry.h"
#include "platform/linux/XdgOpener.h"
#include "platform/linux/XdgPaths.h"

namespace cm::platform {

PlatformServices createPlatformServices()
{
    PlatformServices services;
    services.fs = std::make_unique<LinuxFileSystem>();
    services.registry = std::make_unique<RegFileRegistry>(xdgConfigHome() + "/Cindermoor/registry.reg");
    services.opener = std::make_unique<XdgOpener>();
    services.perUserDataFolder = xdgDataHome() + "/Cindermoor/";
    services.mutexFolder = xdgRuntimeDir();
    services.home = homeFolderPath();
    services.dataHome = xdgDataHome();
    services.configHome = xdgConfigHome();
    services.configDirs = xdgConfigDirs();
    return services;
}

}  // namespace cm::platform
