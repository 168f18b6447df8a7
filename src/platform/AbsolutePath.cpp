#include "platform/AbsolutePath.h"

#include <algorithm>
#include <vector>

namespace cm::platform {

namespace {

bool isSeparator(PathStyle style, char c)
{
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

void appendComponents(PathStyle style, std::vector<std::string_view>& parts, std::string_view path)
{
    while (!path.empty()) {
        const auto end = static_cast<std::size_t>(
            std::find_if(path.begin(), path.end(), [style](char c) { return isSeparator(style, c); }) - path.begin());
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

bool isDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The root a Windows path starts from ("C:", or "\\server\share" for a share), and what follows
// it; an empty root for a path that needs the working folder's. A path of a drive without a
// separator after its colon ("C:notes") counts as relative to the working folder.
struct Rooted {
    std::string root;
    std::string_view rest;
    bool fromRootOfWorkingDrive = false;  ///< "\notes": the working folder's drive, from its top
};

Rooted splitWindowsRoot(std::string_view path)
{
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
        if (path.size() >= 3 && isSeparator(PathStyle::Windows, path[2]))
            return {std::string(path.substr(0, 2)), path.substr(3)};
        return {{}, path.substr(2)};
    }
    if (path.size() >= 2 && isSeparator(PathStyle::Windows, path[0]) && isSeparator(PathStyle::Windows, path[1])) {
        // \\server\share: both names belong to the root; ".." never climbs above it.
        std::vector<std::string_view> names;
        std::string_view rest = path.substr(2);
        while (names.size() < 2 && !rest.empty()) {
            const auto end = static_cast<std::size_t>(
                std::find_if(rest.begin(), rest.end(), [](char c) { return isSeparator(PathStyle::Windows, c); })
                - rest.begin());
            if (end > 0)
                names.push_back(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        if (names.size() < 2)
            return {{}, {}};
        return {"\\\\" + std::string(names[0]) + "\\" + std::string(names[1]), rest};
    }
    if (!path.empty() && isSeparator(PathStyle::Windows, path[0]))
        return {{}, path.substr(1), true};
    return {{}, path};
}

std::string join(std::string_view root, const std::vector<std::string_view>& parts, char separator)
{
    std::string clean(root);
    if (parts.empty())
        return clean + separator;
    for (const std::string_view part : parts) {
        clean += separator;
        clean += part;
    }
    return clean;
}

std::string cleanWindowsPath(std::string_view path, std::string_view workingFolder)
{
    Rooted given = splitWindowsRoot(path);
    if (given.root.empty() && path.size() >= 2 && path.starts_with("\\\\"))
        return {};  // a share without its name
    std::vector<std::string_view> parts;
    if (given.root.empty()) {
        const Rooted working = splitWindowsRoot(workingFolder);
        if (working.root.empty())
            return {};
        // "C:notes" with the working folder on another drive: that drive's folder is unknown.
        if (path.size() >= 2 && path[1] == ':'
            && (working.root.size() != 2 || (working.root[0] | 0x20) != (path[0] | 0x20)))
            return {};
        given.root = working.root;
        if (!given.fromRootOfWorkingDrive)
            appendComponents(PathStyle::Windows, parts, working.rest);
    }
    appendComponents(PathStyle::Windows, parts, given.rest);
    return join(given.root, parts, '\\');
}

}  // namespace

std::string absoluteCleanPath(std::string_view path, std::string_view workingFolder, PathStyle style)
{
    if (path.empty())
        return {};
    if (style == PathStyle::Windows)
        return cleanWindowsPath(path, workingFolder);
    std::vector<std::string_view> parts;
    if (path.front() != '/') {
        if (workingFolder.empty() || workingFolder.front() != '/')
            return {};
        appendComponents(style, parts, workingFolder);
    }
    appendComponents(style, parts, path);
    return join({}, parts, '/');
}

}  // namespace cm::platform
