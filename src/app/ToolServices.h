#pragma once

#include <functional>
#include <string>

#include "app/CommandLine.h"
#include "config/ProductInfo.h"
#include "config/Settings.h"

namespace cm::platform {
class DocumentOpener;
class FileSystem;
}  // namespace cm::platform

namespace cm::app {

class Prompts;

/// The exit status of a command-line run that did not do what it was asked, as on the terminal.
inline constexpr int kExitNotDone = 1;

/// Everything the windowed tool works with, handed in by main() (or a test).
struct ToolServices {
    platform::FileSystem& fs;
    platform::DocumentOpener& opener;
    /// Every box the windows show or ask goes through here: ui::Dialogs in the tool, a recorder
    /// that answers from a queue in the tests.
    app::Prompts& dialogs;
    std::string exeDir;  ///< where the tool writes (its data); ends in a separator
    std::string resourceDir;  ///< where its skins and help lie; ends in a separator
    config::ProductInfo product;
    config::Settings settings;
    app::CommandLine commandLine;  ///< as start-up left it: a verb's folder is absolute and clean
    bool firstRun = false;
    /// Ends the tool at once, without the main window's exit sequence, with this exit status.
    std::function<void(int status)> endTool;
    /// This process's working folder, where a relative folder handed to it starts; empty when
    /// unknown (then only absolute folders are taken).
    std::string workingFolder{};
};

}  // namespace cm::app
