#pragma once

#include <string>

namespace cm::platform {
class FileSystem;
}

namespace cm::app {

/// Where the tool reads its own files and where it writes. Both end in a separator.
struct ToolFolders {
    std::string resources;  ///< skins and help: beside the executable
    std::string data;  ///< Image/, the settings files, the hand-off files
};

/// A portable copy (the build folder, an unpacked folder) keeps everything beside its
/// executable. Where that folder cannot be written (a system-wide install), everything the tool
/// writes goes to a per-user folder instead, which gets its own "Image" folder.
ToolFolders ChooseToolFolders(platform::FileSystem& fs, const std::string& exeFolder, bool exeFolderWritable,
                              const std::string& perUserFolder);

}  // namespace cm::app
