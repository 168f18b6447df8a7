#pragma once

#include <string>

namespace cm::platform {

/// Full path of the running executable.
std::string executablePath();

/// Folder of the running executable, ending in a separator.
std::string executableFolder();

/// Whether this user may create files in the folder.
bool folderWritable(const std::string& folder);

}  // namespace cm::platform
