#include "platform/Process.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/FileError.h"
#include "platform/PathSeparator.h"

namespace cm::platform {

std::string executablePath()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            throw FileError("/proc/self/exe", "cannot find the running executable");
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string executableFolder()
{
    const std::string path = executablePath();
    return path.substr(0, path.rfind(kPathSeparator) + 1);
}

}  // namespace cm::platform

namespace cm::platform {

std::string workingFolder()
{
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    // Older C libraries return "(unreachable)/..." for a folder outside the process's root.
    if (buffer[0] != kPathSeparator)
        return {};
    return buffer.data();
}

bool folderWritable(const std::string& folder)
{
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace cm::platform
