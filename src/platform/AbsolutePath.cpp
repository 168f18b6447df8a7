#include "platform/AbsolutePath.h"

#include <algorithm>
#include <vector>

#include "platform/PathSeparator.h"

namespace cm::platform {

namespace {

void appendComponents(std::vector<std::string_view>& parts, std::string_view path)
{
    while (!path.empty()) {
        const std::size_t end = std::min(path.find(kPathSeparator), path.size());
        const std::string_view part = path.substr(0, end);
        path.remove_prefix(std::min(end + 1, path.size()));
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
}

}  // namespace

std::string absoluteCleanPath(std::string_view path, std::string_view workingFolder)
{
    if (path.empty())
        return {};
    std::vector<std::string_view> parts;
    if (path.front() != kPathSeparator) {
        if (workingFolder.empty() || workingFolder.front() != kPathSeparator)
            return {};
        appendComponents(parts, workingFolder);
    }
    appendComponents(parts, path);
    if (parts.empty())
        return std::string(1, kPathSeparator);
    std::string clean;
    for (const std::string_view part : parts) {
        clean += kPathSeparator;
        clean += part;
    }
    return clean;
}

}  // namespace cm::platform
