#pragma once

#include <string>

namespace cm::platform {

/// Folders a Linux desktop gives a program, from the XDG variables with their usual fallbacks.
/// Each ends without a separator.
std::string xdgConfigHome();
/// $XDG_DATA_HOME, else ~/.local/share.
std::string xdgDataHome();
/// $HOME (else the user's home folder from the password database).
std::string homeFolderPath();
/// $XDG_RUNTIME_DIR, else a private folder below /tmp named after the user's id.
std::string xdgRuntimeDir();

}  // namespace cm::platform
