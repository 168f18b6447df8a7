// Entry point of the build without windows: start-up runs for real, the uninstall mode asks on
// the terminal, and a run that needs the windows says that they come later.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/HandOff.h"
#include "app/Startup.h"
#include "app/TerminalPrompts.h"
#include "platform/Clock.h"
#include "platform/FileError.h"
#include "platform/Process.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/RegFileRegistry.h"
#include "platform/linux/XdgPaths.h"
#include "store/StoreContext.h"

int main(int argc, char** argv)
{
    using namespace cm;
    app::TerminalPrompts prompts;
    try {
        platform::LinuxFileSystem fs;
        platform::RegFileRegistry registry(platform::xdgConfigHome() + "/Cindermoor/registry.reg");
        platform::SystemClock clock;
        app::StartupServices services{fs,
                                      registry,
                                      clock,
                                      prompts,
                                      platform::executablePath(),
                                      platform::executableFolder(),
                                      platform::xdgRuntimeDir()};
        const app::StartupResult result =
            app::RunStartup(services, app::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc)));

        switch (result.kind) {
        case app::RunKind::Uninstall:
        case app::RunKind::HandOffEnded:
            return 0;
        case app::RunKind::CommandLine:
        case app::RunKind::Normal:
            std::cout << result.product.caption() << ": start-up is done"
                      << (result.firstRun ? " (first run)" : "") << ".\n"
                      << "The windows (password, main window) come in a later version.\n";
            return 0;
        }
    } catch (const platform::FileError& error) {
        prompts.showError(error.what());
    } catch (const store::StoreError& error) {
        prompts.showError(error.what());
    } catch (const app::HandOffTimeout& error) {
        prompts.showError(error.what());
    } catch (const std::exception& error) {
        prompts.showError(error.what());
    }
    return 1;
}
