#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cm::platform {

#ifdef _WIN32
// The folder list keeps its paths in the system's ANSI code page, as the tool always wrote it on
// Windows; the program works in UTF-8. Elsewhere both are the file system's own bytes.

/// A path as the list file holds it; nothing when the code page has no form for a character.
std::optional<std::string> listPathFromPath(std::string_view path);
/// A path as the list file held it, in UTF-8; nothing when the bytes are not valid there.
std::optional<std::string> pathFromListPath(std::string_view bytes);
#endif

}  // namespace cm::platform
