#pragma once

#include <array>
#include <string>
#include <string_view>

namespace cm::platform {
class Registry;
}

namespace cm::app {

// Verb words: argument 2 of the command lines the file-manager entries start.
inline constexpr std::string_view kVerbAdd = "AppectList";
inline constexpr std::string_view kVerbLock = "JiaMi";
inline constexpr std::string_view kVerbUnlock = "JieMi";
// Searches the folder's tree for folders this tool locked and offers to list them again.
inline constexpr std::string_view kVerbRescue = "Rescue";

/// One context-menu entry of a folder: its caption (the registry key name) and verb word.
struct ShellVerb {
    std::string_view caption;
    std::string_view verb;
};

/// The three entries, in the order they are registered.
inline constexpr std::array<ShellVerb, 3> kShellVerbs{{
    {"Add to security List", kVerbAdd},
    {"Cindermoor", kVerbLock},
    {"Decrypt Folder", kVerbUnlock},
}};

/// The entries of the Linux file managers: the three above, then the search for locked folders.
/// The registry keeps the three the tool has always written.
inline constexpr std::array<ShellVerb, 4> kFileManagerVerbs{{
    kShellVerbs[0],
    kShellVerbs[1],
    kShellVerbs[2],
    {"Find locked folders here\xE2\x80\xA6", kVerbRescue},
}};

/// The key under HKEY_CLASSES_ROOT that holds the entries.
inline constexpr std::string_view kShellKey = "Directory\\shell\\";

/// "\"<exe>\" \"%1\" <verb>": the file manager puts the folder in place of %1.
std::string VerbCommand(const std::string& exePath, std::string_view verb);

/// Writes one entry: key "Directory\shell\<caption>\command", default value = command.
void RegisterVerb(platform::Registry& registry, std::string_view caption, const std::string& command);

/// Writes all three entries for this executable.
void RegisterVerbs(platform::Registry& registry, const std::string& exePath);

/// Deletes the three entries with their subkeys; "Directory\shell" itself stays.
void RemoveVerbs(platform::Registry& registry);

}  // namespace cm::app
