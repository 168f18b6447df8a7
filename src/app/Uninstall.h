#pragma once

#include <string>
#include <string_view>

#include "app/FileManagerVerbs.h"
#include "config/Settings.h"

namespace cm::platform {
class Clock;
class FileSystem;
class Registry;
}  // namespace cm::platform

namespace cm::app {

class Prompts;

// What the uninstall mode shows. The two lines of a message are separated by one CR.
inline constexpr std::string_view kUninstallCaption = "input password";
inline constexpr std::string_view kUninstallPrompt = "Please input login password to decrypt all secure folder:";
inline constexpr std::string_view kUninstallRefused
    = "    Incorrect password! The security folders will be protected. If you want to visit them,\r"
      "please don't delete the folder of the software, and install the software again. ";
inline constexpr std::string_view kUninstallDone
    = "    The security folders will not be protected. Keep on them in security,\r"
      "please use Zelkor Cindermoor.";

inline constexpr std::string_view kUninstallIncomplete
    = "    Some security folders are still locked, so the folder list and the password were kept.\r"
      "Close the programs that use them (or free their names) and uninstall again:";

/// Where the re-entry stamp lives (HKEY_CURRENT_USER).
inline constexpr std::string_view kUninstallStampKey = "Software\\Microsoft\\Microsoft Agent";
inline constexpr std::string_view kUninstallStampValue = "SRModeMore";

enum class UninstallOutcome {
    Throttled,  ///< a second attempt within 30 s (of the hour's clock): ended silently
    Refused,  ///< wrong password: nothing changed
    Done,  ///< every folder open again, data directory dissolved
    Incomplete,  ///< a folder is still locked or disguised: the list and the password are kept
};

struct UninstallServices {
    platform::FileSystem& fs;
    platform::Registry& registry;
    const platform::Clock& clock;
    Prompts& prompts;
    std::string exeDir;
    config::Settings settings;  ///< default password and line key
    FileManagerHome fileManagers{};
};

/// Milliseconds since the start of the hour: minutes * 60000 + seconds * 1000 + milliseconds.
int UninstallStamp(const platform::Clock& clock);

/// Removes the file-manager entries, asks for the password once and, when it is right, unlocks
/// every listed folder (both kinds: name, disguise and access back), checks each on disk, and
/// removes the data directory only when none is still hidden; otherwise it names those folders
/// and keeps the list and the password. Always ends the mode; the caller ends the process with
/// exit code 0, or 1 when the outcome is Incomplete.
UninstallOutcome RunUninstallMode(UninstallServices& services);

}  // namespace cm::app
