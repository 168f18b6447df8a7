#pragma once

#include <string>

namespace cm::platform {

/// The user's local application data folder (%LOCALAPPDATA%), without a trailing separator.
/// Throws FileError when Windows cannot name it.
std::string localAppDataFolder();

}  // namespace cm::platform
