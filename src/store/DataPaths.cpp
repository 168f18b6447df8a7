#include "store/DataPaths.h"

#include "platform/FileSystem.h"
#include "platform/PathSeparator.h"

namespace cm::store {

namespace {

using platform::kPathSeparator;

std::string imageFolder(std::string_view exeDir)
{
    std::string path(exeDir);
    path += "Image";
    path += kPathSeparator;
    return path;
}

std::string dataFile(std::string_view exeDir, std::string_view name)
{
    std::string path = DataDirectory(exeDir);
    path += name;
    return path;
}

}  // namespace

std::string DataDirectory(std::string_view exeDir)
{
    std::string path = imageFolder(exeDir);
    path += "Sub..";
    path += kPathSeparator;
    return path;
}

std::string PlainDataDirectory(std::string_view exeDir)
{
    return imageFolder(exeDir) + "Sub";
}

std::string ItemFilePath(std::string_view exeDir)
{
    return dataFile(exeDir, "Item.fli");
}

std::string UserFilePath(std::string_view exeDir)
{
    return dataFile(exeDir, "User.1V1");
}

std::string OptionsFilePath(std::string_view exeDir)
{
    return dataFile(exeDir, "Options.cfg");
}

void EnsureDataDirectory(platform::FileSystem& fs, std::string_view filePath)
{
    const auto cut = filePath.rfind(kPathSeparator);
    if (cut == std::string_view::npos)
        return;
    const std::string folder(filePath.substr(0, cut + 1));
    if (!fs.directoryExists(folder))
        fs.createDirectory(folder);
}

}  // namespace cm::store
