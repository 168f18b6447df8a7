#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/FileManagerVerbs.h"
#include "config/ProductInfo.h"
#include "config/Settings.h"
#include "platform/InstanceMutex.h"

namespace cm::platform {
class Clock;
class FileSystem;
class Registry;
}  // namespace cm::platform

namespace cm::app {

class Prompts;

/// The name of the instance mutex.
inline constexpr std::string_view kInstanceMutexName = "irgendwaseinmaliges";

/// Which of the four runs this is.
enum class RunKind {
    Uninstall,  ///< the uninstall mode ran; end with exitCode
    HandOffEnded,  ///< another instance runs: the request (if any) was handed over; end at once
    CommandLine,  ///< lock or unlock one folder behind the password window, then end
    Normal,  ///< the main window
};

struct StartupServices {
    platform::FileSystem& fs;
    platform::Registry& registry;
    const platform::Clock& clock;
    Prompts& prompts;
    std::string exePath;  ///< full path of the executable
    std::string exeDir;  ///< its folder, ending in a separator
    std::string mutexFolder;  ///< where the instance mutex lives
    FileManagerHome fileManagers;  ///< where the file managers' menu entries go
    /// The process's working folder, where a relative folder argument starts; empty when unknown.
    std::string workingFolder{};
    /// Whether the first-start banner, as drawn, shows this default password whole; unset where
    /// no banner is drawn (only the length is checked then).
    std::function<bool(const std::string&)> bannerShowsWhole{};
};

/// What start-up decided, for the windows to continue from.
struct StartupResult {
    RunKind kind = RunKind::Normal;
    CommandLine commandLine;
    config::ProductInfo product;
    config::Settings settings;  ///< the skin switch is on whatever the file says
    bool firstRun = false;  ///< the longer start-up pause
    bool firstShow = true;
    /// How a run that ends in start-up ends the process: 1 when the uninstall left a folder locked.
    int exitCode = 0;
    /// Held for the life of the process (owning it or not).
    std::unique_ptr<platform::InstanceMutex> mutex;
};

/// Start-up up to the creation of the windows: registers the file-manager entries, reads the
/// product information and settings, records the first run and the executable's path, runs the
/// uninstall mode, takes the instance mutex (handing a request over as a second instance) and
/// writes the default password file when it is missing. The folder argument of `AppectList`,
/// `JiaMi` and `JieMi` leaves start-up (in the result and in a hand-off) absolute and cleaned.
///
/// A default password that the first-start banner cannot show whole is refused before anything
/// is written (store::StoreError): a new user told a cut password would be locked out.
///
/// Registry failures are reported through the prompts' error box, each file once, and start-up
/// goes on; other file errors (the hand-off request or the default password file cannot be
/// written) propagate: the caller shows them and ends.
StartupResult RunStartup(StartupServices& services, const CommandLine& commandLine);

}  // namespace cm::app
