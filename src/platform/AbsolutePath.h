#pragma once

#include <string>
#include <string_view>

namespace cm::platform {

/// How paths are spelled: "/" alone on Linux; on Windows "\" or "/", from a drive ("C:\") or a
/// share ("\\server\share").
enum class PathStyle {
    Posix,
    Windows,
#ifdef _WIN32
    Native = Windows,
#else
    Native = Posix,
#endif
};

/// The path as an absolute path without `.` or `..` components, repeated separators or a
/// trailing separator (a root keeps its own: "/", "C:\"). A relative path starts at the working
/// folder, which must be absolute. Worked out from the text alone (`..` drops the component
/// before it, and stops at the root), so that every copy of the tool makes the same path of the
/// same text. A name that merely ends in dots (`Photos..`) is an ordinary name. Windows paths come
/// out with "\" between their parts.
///
/// Empty when there is nothing to name: an empty path, or a relative one without an absolute
/// working folder to start from (acting on a guessed folder would be worse than doing nothing).
std::string absoluteCleanPath(std::string_view path, std::string_view workingFolder,
                              PathStyle style = PathStyle::Native);

}  // namespace cm::platform
