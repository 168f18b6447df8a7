#pragma once

#include <string>
#include <vector>

namespace cm::platform {

/// Folders a Linux desktop gives a program, from the XDG variables with their usual fallbacks.
/// Each ends without a separator.
std::string xdgConfigHome();
/// $XDG_CONFIG_DIRS split at ':' (absolute entries only), else /etc/xdg.
std::vector<std::string> xdgConfigDirs();
/// $XDG_DATA_HOME, else ~/.local/share.
std::string xdgDataHome();
/// $HOME (else the user's home folder from the password database).
std::string homeFolderPath();
/// Where the instance lock lives: $XDG_RUNTIME_DIR when it is a private folder of this user,
/// else the fixed folder "cindermoor" below $XDG_CACHE_HOME (~/.cache), made private when missing.
/// Never a shared place such as /tmp, where another user could plant the folder first.
std::string xdgRuntimeDir();

/// True for a real folder (not a link) of this user that nobody else can enter, read or write.
bool isPrivateFolder(const std::string& path);

}  // namespace cm::platform
