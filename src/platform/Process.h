#pragma once

#include <string>

namespace cm::platform {

/// Full path of the running executable.
std::string executablePath();

/// Folder of the running executable, ending in a separator.
std::string executableFolder();

}  // namespace cm::platform
