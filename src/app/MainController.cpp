#include "app/MainController.h"

#include <optional>
#include <utility>

#include "app/HandOff.h"
#include "app/LockRequest.h"
#include "app/Prompts.h"
#include "app/ShellVerbs.h"
#include "config/Settings.h"
#include "store/DataPaths.h"
#include "store/Reconcile.h"

namespace cm::app {

MainController::MainController(ToolServices& services, store::ListOwner& owner)
    : m_services(services)
    , m_owner(owner)
{
}

std::string MainController::optionsFile() const
{
    return store::OptionsFilePath(m_services.exeDir);
}

template <typename Command> bool MainController::command(Command&& command)
{
    return m_loggedIn && guarded(m_services.dialogs, std::forward<Command>(command));
}

void MainController::addFolders(const std::vector<std::string>& paths, bool lockNow)
{
    tellAlreadyListed(
        m_owner.add(paths, m_services.workingFolder, {lockNow, m_options.reName, m_options.disguiseName}));
}

void MainController::tellAlreadyListed(const store::CommandResult& result) const
{
    if (!m_onAlreadyListed)
        return;
    for (const store::FolderOutcome& folder : result.folders)
        if (folder.outcome == store::Outcome::AlreadyListed)
            m_onAlreadyListed(folder.path);
}

bool MainController::logIn()
{
    return guarded(m_services.dialogs, [this] {
        m_owner.logIn([this] {
            store::LoadOptions(m_owner.context(), m_options, optionsFile());
            m_loggedIn = true;
            // The start's request runs at the first log-in only, not again after a session lock.
            const CommandLine& commandLine = m_services.commandLine;
            const bool request = !std::exchange(m_loggedInBefore, true) && commandLine.arguments.size() >= 2;
            if (request)
                runVerb(commandLine.argument(2), commandLine.argument(1));
            if (m_options.jieMi)
                m_owner.unlockAll(m_options.reName);
            // Saved at once, so that no other process's save can undo the request or the unlocks.
            return request || m_options.jieMi;
        });
    });
}

bool MainController::logOut()
{
    if (!m_loggedIn || !m_services.settings.logoutOnSessionLock)
        return false;
    m_loggedIn = false;
    m_owner.logOut();
    return true;
}

void MainController::lock(const store::Rows& rows)
{
    command([&] { m_owner.lock(rows, m_options.reName); });
}

void MainController::unlock(const store::Rows& rows)
{
    command([&] { m_owner.unlock(rows, m_options.reName); });
}

void MainController::toggle(const store::Rows& rows)
{
    command([&] { m_owner.toggle(rows, m_options.reName); });
}

void MainController::remove(const store::Rows& rows)
{
    command([&] { m_owner.remove(rows, m_options.reName); });
}

void MainController::lockAll()
{
    lock(store::Rows::all());
}

void MainController::unlockAll()
{
    unlock(store::Rows::all());
}

bool MainController::add(const std::vector<std::string>& paths, bool lockNow)
{
    return command([&] { addFolders(paths, lockNow); });
}

void MainController::runVerb(const std::string& verb, const std::string& path)
{
    if (verb == kVerbAdd)
        addFolders({path}, false);
}

bool MainController::saveOptions()
{
    return guarded(m_services.dialogs, [this] { store::SaveOptions(m_owner.context(), m_options, optionsFile()); });
}

bool MainController::applyOptions(const store::Options& chosen)
{
    const store::Options before = m_options;
    m_options = chosen;
    if (saveOptions())
        return true;
    m_options = before;  // the file could not be written: the user sees why
    return false;
}

void MainController::takeHandOff()
{
    if (!m_loggedIn)
        return;  // the request stays for the next log-in
    // The request is taken (deleted) before anything can show a box.
    std::optional<HandOffRequest> request;
    if (!guarded(m_services.dialogs, [&] { request = TakeHandOffRequest(m_services.fs, m_services.exeDir); })
        || !request)
        return;
    command([&] { runVerb(request->verb, request->folder); });
}

void MainController::takeReloadSignal()
{
    if (!m_loggedIn)
        return;
    // The signal is consumed before anything can show a box: left in place, the watcher would
    // post it again every 100 ms, and a damaged list would be reported without end. A post that
    // finds no signal is a repeat of one already handled.
    if (!m_services.fs.fileExists(ReLoadPath(m_services.exeDir)))
        return;
    if (!guarded(m_services.dialogs, [this] { ClearReloadSignal(m_services.fs, m_services.exeDir); }))
        return;
    guarded(m_services.dialogs, [this] { m_owner.reload(); });
}

void MainController::closeOpenedOutside()
{
    if (!m_loggedIn || m_closingOpened || !store::AnyOpenedOutside(m_services.fs, m_owner.list()))
        return;
    m_closingOpened = true;  // its box runs an event loop in which the check goes on
    guarded(m_services.dialogs, [this] { m_owner.closeOpenedOutside(); });
    m_closingOpened = false;
}

int MainController::addRescued(const std::vector<LockedFolder>& chosen)
{
    if (chosen.empty())
        return 0;
    int status = kExitNotDone;
    guarded(m_services.dialogs, [&] {
        const RescueAdded added = AddLockedFolders(m_owner, m_services.exeDir, chosen);
        // Added ones say nothing, as a command-line lock does; a skipped one would go unnoticed.
        if (added.alreadyListed > 0)
            m_services.dialogs.showMessage("   Listed already, so not added again: "
                                           + std::to_string(added.alreadyListed) + " of the chosen folders.");
        status = added.refused > 0 ? kExitNotDone : 0;  // as the terminal's search ends
    });
    return status;
}

int MainController::runCommandLineVerb()
{
    int status = kExitNotDone;  // also after an error, which the box has shown
    guarded(m_services.dialogs, [&] {
        const store::Outcome outcome = RunLockRequest(m_owner, m_services.exeDir, m_services.commandLine);
        if (const std::string notice = LockRequestNotice(m_services.commandLine, outcome); !notice.empty())
            m_services.dialogs.showMessage(notice);
        status = LockRequestExitStatus(outcome);
    });
    return status;
}

void MainController::exit(const std::string& skinName)
{
    if (m_loggedIn && m_options.jieMi)
        guarded(m_services.dialogs, [this] { m_owner.lockAll(m_options.reName); });
    guarded(m_services.dialogs, [&] {
        config::SaveSkinName(m_services.fs, m_services.product, m_services.exeDir, skinName);
        config::SaveSettings(m_services.fs, m_services.product, m_services.exeDir, m_services.settings);
    });
    if (m_loggedIn) {
        saveOptions();
        guarded(m_services.dialogs, [this] { m_owner.save(); });
    }
}

}  // namespace cm::app
