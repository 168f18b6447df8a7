#pragma once

#include <string>

namespace cm::platform {

/// Full path of the running executable.
std::string executablePath();

/// Folder of the running executable, ending in a separator.
std::string executableFolder();

/// The process's working folder (absolute, no trailing separator but for "/"); empty when it
/// cannot be read, as when it was removed.
std::string workingFolder();

/// Whether this user may create files in the folder.
bool folderWritable(const std::string& folder);

}  // namespace cm::platform
