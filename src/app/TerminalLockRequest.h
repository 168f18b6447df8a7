#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cm::store {
class ListOwner;
}

namespace cm::app {

class Prompts;
struct CommandLine;

inline constexpr std::string_view kTerminalPasswordCaption = "input password";
inline constexpr std::string_view kTerminalPasswordPrompt = "Please input login password:";
inline constexpr std::string_view kTerminalPasswordRefused = "   The password is wrong. Nothing was changed.";

/// `cindermoor <folder> JiaMi|JieMi` without a display: the password is asked on the terminal
/// (four tries, as the password window gives), then the same request runs as behind the window,
/// its messages (a refused lock names what holds the folder) printed once the list file is
/// unlocked. The owner tells the prompts. Returns the exit status: 0 when the folder is locked or open as asked, 1
/// otherwise, having said why (no such folder included).
int RunLockRequestOnTerminal(store::ListOwner& owner, Prompts& prompts, const std::string& exeDir,
                             const CommandLine& commandLine);

}  // namespace cm::app
