#pragma once

#include <string>
#include <string_view>

namespace cm::platform {
class FileSystem;
}

namespace cm::store {

// Every path is formed afresh from the executable folder (which ends in a separator).

/// The hidden data directory, with its trailing separator (which keeps the dots of "Sub..").
std::string DataDirectory(std::string_view exeDir);
/// The data directory under its plain name, as uninstalling leaves it.
std::string PlainDataDirectory(std::string_view exeDir);
std::string ItemFilePath(std::string_view exeDir);
std::string UserFilePath(std::string_view exeDir);
std::string OptionsFilePath(std::string_view exeDir);

/// Creates the folder of a data file (one level) when it is missing. The result is not
/// checked: a failure shows up as the write that follows failing.
void EnsureDataDirectory(platform::FileSystem& fs, std::string_view filePath);

}  // namespace cm::store
