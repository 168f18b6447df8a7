#include "app/Startup.h"

#include "app/HandOff.h"
#include "app/Prompts.h"
#include "app/ShellVerbs.h"
#include "app/Uninstall.h"
#include "platform/AbsolutePath.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "store/DataPaths.h"
#include "store/Messages.h"
#include "store/PasswordFile.h"

#include <set>
#include <string>

namespace cm::app {

namespace {

// The registry steps (and the file managers' entries made from the same data) are not checked: a
// refused or damaged registry must not stop the tool. Each step reads the registry again, so a
// file that fails one fails them all: it is told once.
class RegistrySteps {
public:
    explicit RegistrySteps(Prompts& prompts)
        : m_prompts(prompts)
    {
    }

    template <typename Step> void run(Step&& step)
    {
        try {
            step();
        } catch (const platform::FileError& error) {
            if (m_told.insert(error.path()).second)
                m_prompts.showError(error.what());
        }
    }

private:
    Prompts& m_prompts;
    std::set<std::string> m_told;
};

}  // namespace

StartupResult RunStartup(StartupServices& services, const CommandLine& commandLine)
{
    StartupResult result;
    result.commandLine = commandLine;

    result.product = config::FillProductInfo();
    result.settings = config::LoadSettings(services.fs, result.product, services.exeDir);
    const std::string& defaultPassword = result.settings.defaultPassword;
    if (!config::DefaultPasswordFitsBanner(defaultPassword)
        || (services.bannerShowsWhole && !services.bannerShowsWhole(defaultPassword)))
        throw store::StoreError(std::string(store::messages::kDefaultPasswordUnshowable));

    RegistrySteps steps(services.prompts);
    steps.run([&] { RegisterVerbs(services.registry, services.exePath); });
    // Apart: the file managers' entries need no registry.
    steps.run([&] { WriteFileManagerVerbs(services.fs, services.fileManagers, services.exePath); });
    steps.run([&] { result.firstRun = config::CheckFirstRun(services.registry, result.product); });
    steps.run([&] { config::RecordExecutablePath(services.registry, result.product, services.exePath); });
    // A damaged registry file was set aside by one of the steps above and written afresh.
    if (const std::string notice = services.registry.takeRepairNotice(); !notice.empty())
        services.prompts.showMessage(notice);
    result.firstShow = true;
    result.settings.changeSkin = true;

    if (commandLine.isUninstall()) {
        UninstallServices uninstall{services.fs,     services.registry, services.clock,       services.prompts,
                                    services.exeDir, result.settings,   services.fileManagers};
        // Only a whole uninstall ends with 0: an uninstaller that goes on after a refused
        // password, a cancelled box or a throttled second try would leave folders locked with no
        // program to open them.
        result.exitCode = RunUninstallMode(uninstall) == UninstallOutcome::Done ? 0 : 1;
        result.kind = RunKind::Uninstall;
        return result;
    }

    // A relative folder means the folder below this process's working folder; the running
    // instance has another one, and the list must hold one spelling of each folder.
    if (commandLine.isAddRequest() || commandLine.actsOnFolder())
        result.commandLine.arguments[0] = platform::absoluteCleanPath(commandLine.argument(1), services.workingFolder);

    result.mutex = platform::createInstanceMutex(services.mutexFolder, std::string(kInstanceMutexName));
    if (result.mutex->alreadyExists()) {
        if (commandLine.isAddRequest())
            WriteHandOffRequest(services.fs, services.exeDir,
                                {commandLine.argument(2), result.commandLine.argument(1)});
        if (!commandLine.actsOnFolder()) {
            result.kind = RunKind::HandOffEnded;
            return result;
        }
    }

    const std::string userFile = store::UserFilePath(services.exeDir);
    if (!services.fs.fileExists(userFile)) {
        PromptsNotifier notifier(services.prompts);
        const store::StoreContext ctx{services.fs, notifier, result.settings.lineKey};
        store::WritePasswordFile(ctx, userFile, result.settings.defaultPassword, "");
    }

    result.kind = commandLine.isCommandLineMode() ? RunKind::CommandLine : RunKind::Normal;
    return result;
}

}  // namespace cm::app
