#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/Rescue.h"
#include "app/ToolServices.h"
#include "store/CommandResult.h"
#include "store/DirList.h"
#include "store/ListOwner.h"
#include "store/Options.h"

namespace cm::app {

/// What the main window does, without the window: the log-in state, the options record, the
/// list's commands as the buttons, keys, drops, hand-offs and the tray give them, and the exit
/// sequence. The window keeps its controls, tray and skin and asks this; tests drive it without
/// a QApplication.
///
/// Before log-in (and after a log-out) every command does nothing. Errors are shown through the
/// prompts and the tool goes on.
class MainController final {
public:
    MainController(ToolServices& services, store::ListOwner& owner);

    bool loggedIn() const noexcept { return m_loggedIn; }
    store::Options& options() noexcept { return m_options; }
    const store::DirList& list() const noexcept { return m_owner.list(); }
    store::ListOwner& owner() noexcept { return m_owner; }

    /// Called for each folder an add found listed already, so that a view can point it out.
    void setOnAlreadyListed(std::function<void(const std::string& path)> show) { m_onAlreadyListed = std::move(show); }

    /// After the password: the list loaded and put in line with the disk, the options read, the
    /// start's request (first log-in only) and the unlock of every folder when the options say
    /// so, all saved at once. Returns false when the stored list could not be read (shown).
    bool logIn();
    /// The session locked: when the settings allow, the rows are forgotten and the commands do
    /// nothing until the next log-in. Returns whether it logged out.
    bool logOut();

    // The list's commands, on the rows the user chose, as the options say.
    void lock(const store::Rows& rows);
    void unlock(const store::Rows& rows);
    void toggle(const store::Rows& rows);
    void remove(const store::Rows& rows);
    void lockAll();
    void unlockAll();
    /// Adds folders (dropped, chosen in the browser, or typed), locked at once when lockNow.
    /// Returns whether the work ran (errors are shown).
    bool add(const std::vector<std::string>& paths, bool lockNow);
    /// Adds folders as the options say (locked at once when "lock when added" is on).
    void addAsOptionsSay(const std::vector<std::string>& paths) { add(paths, m_options.jiaMiNow); }
    /// A verb handed over by another start (only Add changes the list here).
    void runVerb(const std::string& verb, const std::string& path);

    /// The options window's OK: the record takes them and is saved. A record that cannot be
    /// written is put back as it was (the error shown); returns whether it was saved.
    bool applyOptions(const store::Options& chosen);
    /// Writes the options record as it is; returns whether it was written (errors shown).
    bool saveOptions();

    /// A hand-off request waits: taken (deleted) first, then run.
    void takeHandOff();
    /// The reload signal waits: consumed first, then the list read again.
    void takeReloadSignal();
    /// Closes again, and names, locked folders opened outside the tool while it is logged in.
    /// A check whose box is open is not started again.
    void closeOpenedOutside();

    /// After the password of a command-line Rescue: adds the folders the search window chose and
    /// returns the exit status (as the terminal's search ends).
    int addRescued(const std::vector<LockedFolder>& chosen);
    /// After the password of a command-line lock or unlock: runs it, says what the list did not,
    /// and returns the exit status.
    int runCommandLineVerb();

    /// The exit sequence: every folder locked when the options say so, the skin name and the
    /// settings saved, then (logged in) the options and the list.
    void exit(const std::string& skinName);

private:
    /// Runs a command of the logged-in user, errors shown; returns whether it ran through.
    template <typename Command> bool command(Command&& command);
    void addFolders(const std::vector<std::string>& paths, bool lockNow);
    std::string optionsFile() const;
    void tellAlreadyListed(const store::CommandResult& result) const;

    ToolServices& m_services;
    store::ListOwner& m_owner;
    store::Options m_options;  // all off until log-in
    bool m_loggedIn = false;
    bool m_loggedInBefore = false;  // the start's command-line request has run
    bool m_closingOpened = false;  // a close of folders opened outside is under way (its box)
    std::function<void(const std::string&)> m_onAlreadyListed;
};

}  // namespace cm::app
