#include "app/ToolFolders.h"

#include "platform/FileSystem.h"
#include "platform/PathSeparator.h"

namespace cm::app {

namespace {

std::string withSeparator(std::string path)
{
    if (path.empty() || path.back() != platform::kPathSeparator)
        path += platform::kPathSeparator;
    return path;
}

// Creates each missing level of a folder path.
void makeFolders(platform::FileSystem& fs, const std::string& path)
{
    for (std::size_t cut = path.find(platform::kPathSeparator, 1); cut != std::string::npos;
         cut = path.find(platform::kPathSeparator, cut + 1)) {
        const std::string level = path.substr(0, cut + 1);
        if (!fs.directoryExists(level))
            fs.createDirectory(level);
    }
}

}  // namespace

ToolFolders ChooseToolFolders(platform::FileSystem& fs, const std::string& exeFolder, bool exeFolderWritable,
                              const std::string& perUserFolder)
{
    ToolFolders folders{withSeparator(exeFolder), withSeparator(exeFolder)};
    if (exeFolderWritable)
        return folders;
    folders.data = withSeparator(perUserFolder);
    makeFolders(fs, folders.data + "Image" + platform::kPathSeparator);
    return folders;
}

}  // namespace cm::app
