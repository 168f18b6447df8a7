#include "platform/linux/XdgPaths.h"

#include "platform/FileError.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cm::platform {

namespace {

std::string withoutTrailingSlashes(std::string path)
{
    // "/" becomes empty, which still joins correctly with "/name".
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

/// The variable's value when it is an absolute path; the XDG rules say to ignore anything else.
const char* absoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return home;

    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
        throw FileError("$HOME", error != 0 ? std::strerror(error) : "no home folder for this user");
    return found->pw_dir;
}

}  // namespace

// Makes the folder and the missing folders above it, each private to this user.
void makePrivateFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        // mkdir applies the umask; the folder is ours right after, so chmod cannot hit a stranger's.
        const std::string level = path.substr(0, slash);
        if (::mkdir(level.c_str(), 0700) == 0)
            ::chmod(level.c_str(), 0700);
        if (slash == std::string::npos)
            return;
    }
}

std::string xdgConfigHome()
{
    if (const char* configured = absoluteFromEnvironment("XDG_CONFIG_HOME"))
        return withoutTrailingSlashes(configured);
    return withoutTrailingSlashes(homeFolder()) + "/.config";
}

std::vector<std::string> xdgConfigDirs()
{
    std::vector<std::string> dirs;
    if (const char* configured = std::getenv("XDG_CONFIG_DIRS")) {
        const std::string list = configured;
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            const std::string dir = list.substr(start, end - start);
            if (!dir.empty() && dir.front() == '/')
                dirs.push_back(withoutTrailingSlashes(dir));
            start = end + 1;
        }
    }
    if (dirs.empty())
        dirs.emplace_back("/etc/xdg");
    return dirs;
}

std::string xdgDataHome()
{
    if (const char* configured = absoluteFromEnvironment("XDG_DATA_HOME"))
        return withoutTrailingSlashes(configured);
    return withoutTrailingSlashes(homeFolder()) + "/.local/share";
}

std::string homeFolderPath()
{
    return withoutTrailingSlashes(homeFolder());
}

bool isPrivateFolder(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0 && (info.st_mode & 0700) == 0700;
}

std::string xdgRuntimeDir()
{
    if (const char* configured = absoluteFromEnvironment("XDG_RUNTIME_DIR")) {
        const std::string folder = withoutTrailingSlashes(configured);
        if (isPrivateFolder(folder))
            return folder;
    }
    const char* cache = absoluteFromEnvironment("XDG_CACHE_HOME");
    const std::string folder
        = (cache ? withoutTrailingSlashes(cache) : withoutTrailingSlashes(homeFolder()) + "/.cache") + "/cindermoor";
    makePrivateFolders(folder);
    return folder;
}

}  // namespace cm::platform
