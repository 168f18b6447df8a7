#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/CommandResult.h"
#include "store/DirList.h"
#include "store/LockedFolder.h"
#include "store/StoreContext.h"

namespace cm::platform {
class FileSystem;
}

namespace cm::store {

/// Passes the store's messages on, or keeps them while the list file is locked, so that no other
/// process waits on the lock while a box waits for the user.
class HeldMessages final : public UserNotifier {
public:
    explicit HeldMessages(UserNotifier& target)
        : m_target(&target)
    {
    }
    void showMessage(const std::string& text) override;
    /// Sends what is passed on from now on to another notifier; returns the one before.
    UserNotifier& retarget(UserNotifier& target)
    {
        UserNotifier& before = *m_target;
        m_target = &target;
        return before;
    }
    void hold() { ++m_holding; }
    /// Ends one hold; the outermost passes on what was kept, in order.
    void release();

private:
    UserNotifier* m_target;
    int m_holding = 0;
    std::vector<std::string> m_held;
};

/// How an add goes on once the folder is listed.
struct AddOptions {
    bool lockNow = false;  ///< lock it at once
    bool rename = false;  ///< a disguise also renames the folder
    std::string disguiseName{};  ///< the new row's disguise (empty: locked by renaming)
};

/// The one owner of the protected-folder list and of its file, one per process, and the one place
/// of the list's commands. Every command follows the same steps: messages held, the list file
/// locked, the list read again when another process saved it (or loaded and reconciled with the
/// disk when no rows are held), the work, the save when anything changed, the lock released, the
/// listeners told, then the messages shown.
///
/// Rows are held between commands only while a user is logged in (logIn to logOut): otherwise a
/// command loads the list for itself and forgets its rows once done, so that no folder name stays
/// in memory or on screen.
///
/// Failures (FileError, StoreError) leave the list file as it was and propagate to the caller,
/// after the lock is released and the held messages are passed on.
class ListOwner final {
public:
    using Outcome = store::Outcome;

    ListOwner(platform::FileSystem& fs, UserNotifier& notifier, std::uint8_t lineKey, std::string listFile);

    const DirList& list() const noexcept { return m_list; }
    /// For store routines run inside work: messages go through the held queue.
    const StoreContext& context() const noexcept { return m_ctx; }
    const std::string& listFile() const noexcept { return m_listFile; }
    /// Whether the rows are held for a logged-in user.
    bool holdsRows() const noexcept { return m_holdsRows; }

    /// Called after every change of the rows, before the held messages are shown (a view shows
    /// the new rows behind the boxes). Returns what removeListener takes.
    std::size_t addListener(std::function<void()> listener)
    {
        m_listeners.emplace_back(++m_lastListener, std::move(listener));
        return m_lastListener;
    }
    void removeListener(std::size_t id)
    {
        std::erase_if(m_listeners, [id](const auto& listener) { return listener.first == id; });
    }

    /// While one lives, the owner's messages go to another notifier (the session lock collects
    /// them for one report).
    class MessagesTo {
    public:
        MessagesTo(ListOwner& owner, UserNotifier& notifier)
            : m_owner(owner)
            , m_before(owner.m_held.retarget(notifier))
        {
        }
        ~MessagesTo() { m_owner.m_held.retarget(m_before); }
        MessagesTo(const MessagesTo&) = delete;
        MessagesTo& operator=(const MessagesTo&) = delete;

    private:
        ListOwner& m_owner;
        UserNotifier& m_before;
    };

    /// The load after log-in: the list is read and put in line with the disk (what changed is
    /// saved at once and told), then work runs; the list is saved again when work returns true.
    /// The rows are held from now on. Commands called inside work run under the same lock.
    void logIn(const std::function<bool()>& work = {});
    /// Forgets the rows (the user is logged out); the list file is not touched.
    void logOut();

    // The list's commands. Rows: the rows to act on. rename: a disguise also renames the folder.
    CommandResult lock(const Rows& rows, bool rename);
    CommandResult unlock(const Rows& rows, bool rename);
    /// Locks the open rows among these and unlocks the others.
    CommandResult toggle(const Rows& rows, bool rename);
    /// Unlocks the rows and takes them off the list; one that stays locked stays listed.
    CommandResult remove(const Rows& rows, bool rename);
    CommandResult lockAll(bool rename) { return lock(Rows::all(), rename); }
    CommandResult unlockAll(bool rename) { return unlock(Rows::all(), rename); }
    /// Lists folders, each made absolute and clean first (a relative one starts at workingFolder).
    /// A folder listed already, also by its locked name, is told and not added twice.
    CommandResult add(const std::vector<std::string>& paths, const std::string& workingFolder,
                      const AddOptions& options);
    /// Lists folders found locked on the disk as locked rows; paths listed already are skipped,
    /// paths the list cannot hold are refused and told in one message.
    CommandResult addLocked(const std::vector<LockedFolder>& found);

    /// The command line's lock of one folder (a command-line run holds no rows, so the list is
    /// loaded and reconciled for it). A folder that is not listed is added, then locked; a lock
    /// that fails leaves its row open. A folder the disk already shows locked is left as it is. A
    /// path with the lock suffix is found as FindListedFolder finds it; an unlisted one is not
    /// found. A disguise is made in place: the command line has no options window whose rename
    /// choice it could follow.
    Outcome commandLineLock(const std::string& path);
    /// The command line's unlock of one folder, found by its path or its locked name. A folder
    /// that is not listed is done when it is open at that path.
    Outcome commandLineUnlock(const std::string& path);

    /// Saves the rows as they are, caught up with other processes first.
    void save();
    /// Reads the list again from its file (another process changed it) and saves it.
    void reload();

    /// Closes again the locked folders that were opened outside the tool since the last look (see
    /// CloseOpenedOutside) and tells the user which. Saves nothing: the rows do not change.
    /// Returns whether any was found.
    bool closeOpenedOutside();

    /// One change of the list through a routine of the store, for callers that have no command
    /// of their own (test drivers): caught up, then work, then the save.
    void edit(const std::function<void(DirList&)>& work);

private:
    /// Runs work under the list file's lock with the rows loaded; work returns whether to save.
    /// Inside another command's work it runs at once, under that lock.
    template <typename Work> void command(Work&& work);
    /// A batch routine of the locking engine over the rows, as one command.
    template <typename Routine> CommandResult onRows(const Rows& rows, bool rename, Routine routine);
    void load();
    void reconcile();
    void write();
    void catchUp();
    void changed();

    platform::FileSystem& m_fs;
    HeldMessages m_held;
    StoreContext m_ctx;
    std::string m_listFile;
    DirList m_list;
    std::string m_stamp;  // the list file as this owner last read or wrote it
    bool m_holdsRows = false;
    bool m_unsaved = false;  // the rows changed, and their save failed
    int m_depth = 0;  // commands running, the outer one holding the lock
    std::vector<std::pair<std::size_t, std::function<void()>>> m_listeners;
    std::size_t m_lastListener = 0;
};

/// The row of a folder named by its path, with or without a trailing separator, or by its
/// locked name (path + ".."), as a file manager shows a locked folder.
std::optional<std::size_t> FindListedFolder(const DirList& list, std::string_view argument);

}  // namespace cm::store
