#pragma once

#include <string>

namespace cm::platform {

/// Folders a Linux desktop gives a program, from the XDG variables with their usual fallbacks.
/// Each ends without a separator.
std::string xdgConfigHome();
/// $XDG_RUNTIME_DIR, else a private folder below /tmp named after the user's id.
std::string xdgRuntimeDir();

}  // namespace cm::platform
