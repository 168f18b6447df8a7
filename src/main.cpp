// Cindermoor: start-up, then the windows.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include "app/HandOff.h"
#include "app/Rescue.h"
#include "app/SessionLock.h"
#include "app/Startup.h"
#include "app/TerminalLockRequest.h"
#include "app/TerminalPrompts.h"
#include "app/ToolFolders.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/FontWarmUp.h"
#include "platform/FileError.h"
#include "platform/FolderWalker.h"
#include "platform/Process.h"
#include "platform/PlatformServices.h"
#include "store/DataPaths.h"
#include "store/ListOwner.h"
#include "ui/Dialogs.h"
#include "ui/FontFallback.h"
#include "ui/WindowServices.h"
#include "ui/controls/Pictures.h"
#include "ui/main/TFormBrowDir.h"
#include "ui/main/UnitMainForm.h"
#include "ui/options/TFormOptions.h"
#include "ui/password/DefaultBanner.h"
#include "ui/password/TFormNewPW.h"
#ifdef _WIN32
#include "ui/session/WinSessionWatcher.h"
#else
#include "ui/session/LogindDelay.h"
#include "ui/session/SessionWatcher.h"
#endif

int main(int argc, char** argv)
{
    using namespace cm;
    const app::CommandLine commandLine = app::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));

    // Without a display the steps before the windows still run (a hand-off, the uninstall mode on
    // the terminal); a run that needs the windows then says plainly why it cannot go on.
    platform::protectProcessMemory();  // typed passwords stay out of core dumps
    const bool display = platform::displayReachable();
    std::unique_ptr<QApplication> application;
    if (display) {
        platform::FontWarmUp fonts;
        application = std::make_unique<QApplication>(argc, argv);
        fonts.wait();
        // No display name: Qt would append it to every window's title on the task bar.
        QApplication::setApplicationName(QStringLiteral("Cindermoor"));
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setWindowIcon(ui::PictureIcon(QStringLiteral(":/images/icons/app.svg")));
        ui::InstallCjkFallback();  // "类型B" in real glyphs where the default font has none
    }
    ui::Dialogs dialogs(QStringLiteral("Zelkor Cindermoor"));
    app::TerminalPrompts terminal;
    app::Prompts& prompts = display ? static_cast<app::Prompts&>(dialogs) : terminal;

    try {
        platform::PlatformServices system = platform::createPlatformServices();
        platform::FileSystem& fs = *system.fs;
        platform::Registry& registry = *system.registry;
        platform::DocumentOpener& opener = *system.opener;
        platform::SystemClock clock;
        const std::string exeFolder = platform::executableFolder();
        const app::ToolFolders folders
            = app::ChooseToolFolders(fs, exeFolder, platform::folderWritable(exeFolder), system.perUserDataFolder);
        app::StartupServices services{fs,
                                      registry,
                                      clock,
                                      prompts,
                                      platform::executablePath(),
                                      folders.data,
                                      system.mutexFolder,
                                      {system.home, system.dataHome, system.configHome, system.configDirs},
                                      platform::workingFolder()};
        if (display)
            services.bannerShowsWhole = ui::DefaultBannerShowsWhole;
        app::StartupResult startup = app::RunStartup(services, commandLine);
        if (startup.kind == app::RunKind::Uninstall || startup.kind == app::RunKind::HandOffEnded)
            return startup.exitCode;
        // The one owner of the folder list in this process: every window, the session lock, the
        // search and the terminal change the list through it.
        app::PromptsNotifier told(prompts);
        store::ListOwner owner(fs, told, startup.settings.lineKey, store::ItemFilePath(folders.data));
        if (!display && startup.commandLine.isRescue()) {
            // Without windows the search asks and answers on the terminal; the count is drawn over.
            const auto walker = platform::createFolderWalker();
            const bool counting = ::isatty(STDERR_FILENO) != 0;
            return app::RunRescueOnTerminal({owner, *walker, prompts, folders.data, startup.commandLine.argument(1),
                                             [counting](std::uint64_t seen) {
                                                 if (counting)
                                                     std::cerr << "Looked at " << seen << " folders\r" << std::flush;
                                             }});
        }
        if (!display && startup.kind == app::RunKind::CommandLine && startup.commandLine.isLockOrUnlock())
            return app::RunLockRequestOnTerminal(owner, prompts, folders.data, startup.commandLine);
        if (!display) {
            std::cerr << "cindermoor: no display to show the windows on (DISPLAY and WAYLAND_DISPLAY are unset or"
                         " name no running display server).\nStart Cindermoor from a desktop session.\n";
            return 1;
        }

        ui::WindowServices windows{fs,
                                   opener,
                                   dialogs,
                                   folders.data,
                                   folders.resources,
                                   startup.product,
                                   startup.settings,
                                   startup.commandLine,
                                   startup.firstRun,
                                   [](int status) { QCoreApplication::exit(status); },
                                   services.workingFolder};
        ui::TFormNewPW newPassword(windows);
        ui::TMainForm mainForm(windows, owner);
        ui::TFormOptions options;
        ui::TFormBrowDir browser;
        ui::ConnectPasswordChange(mainForm, newPassword);
        ui::ConnectMainWindows(mainForm, options, browser);

        // Only the one normal instance locks with the session; a command-line run ends soon.
#ifdef _WIN32
        ui::NoSleepDelay sleepDelay;
#else
        ui::LogindDelay sleepDelay;
#endif
        app::SessionLock sessionLock(
            startup.settings.lockOnSessionLock && startup.kind == app::RunKind::Normal,
            [&](store::UserNotifier& collector) { app::LockAllListed(owner, collector, folders.data); }, dialogs,
            sleepDelay);
        sessionLock.setLogOut([&] { mainForm.logOutWithSession(); });
#ifdef _WIN32
        ui::SessionWatcher sessionWatcher(sessionLock);
#else
        ui::SessionWatcher sessionWatcher(sessionLock, sleepDelay);
#endif
        sessionWatcher.watchWindow(&mainForm);
        if (startup.kind == app::RunKind::Normal) {
            mainForm.show();
            // Joining the buses costs 1-3 ms: done a moment after the first window is on screen.
            QTimer::singleShot(300, &sessionWatcher, &ui::SessionWatcher::start);
        }
        return QApplication::exec();
    } catch (const std::exception& error) {
        prompts.showError(error.what());
    }
    return 1;
}
