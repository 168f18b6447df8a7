#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/DirList.h"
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
        : m_target(target)
    {
    }
    void showMessage(const std::string& text) override;
    void hold() { ++m_holding; }
    /// Ends one hold; the outermost passes on what was kept, in order.
    void release();

private:
    UserNotifier& m_target;
    int m_holding = 0;
    std::vector<std::string> m_held;
};

/// The one owner of the protected-folder list and of its file. Every change follows the same
/// steps: messages held, the list file locked, the list read again when another process saved it
/// (or loaded and reconciled with the disk at log-in), the work, the save, the lock released,
/// then the messages shown. The main window, the command line and the test drivers all change the
/// list through it.
///
/// Failures (FileError, StoreError) leave the list file as it was and propagate to the caller,
/// after the lock is released and the held messages are passed on.
class ListOwner final {
public:
    ListOwner(platform::FileSystem& fs, UserNotifier& notifier, std::uint8_t lineKey, std::string listFile);

    DirList& list() noexcept { return m_list; }
    const DirList& list() const noexcept { return m_list; }
    /// For store routines run inside work: messages go through the held queue.
    const StoreContext& context() const noexcept { return m_ctx; }
    const std::string& listFile() const noexcept { return m_listFile; }

    /// Called after every change of the rows, before the held messages are shown (a view shows
    /// the new rows behind the boxes).
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    /// The load after log-in: the list is read and put in line with the disk (what changed is
    /// saved at once and told), then work runs; the list is saved again when work returns true.
    void logIn(const std::function<bool(DirList&)>& work = {});

    /// One change of the list: caught up with other processes' saves (keeping the selection),
    /// then work, then the save.
    void edit(const std::function<void(DirList&)>& work);

    /// Reads the list again from its file (another process changed it) and saves it.
    void reload();

    /// Closes again the locked folders that were opened outside the tool since the last look (see
    /// CloseOpenedOutside) and tells the user which. Saves nothing: the rows do not change.
    /// Returns whether any was found.
    bool closeOpenedOutside();

    /// What a command-line lock or unlock came to.
    enum class Outcome {
        Done,  ///< the folder is locked, or open, as asked
        Refused,  ///< it could not be, and the user has been told why
        NotFound,  ///< no such folder: nothing was changed and nothing said
    };

    /// The command line's lock of one folder, on a list loaded and reconciled for it. A folder
    /// that is not listed is added, then locked; a lock that fails leaves its row open. A folder
    /// the disk already shows locked is left as it is. A path with the lock suffix is found as
    /// FindListedFolder finds it; an unlisted one is not found.
    Outcome commandLineLock(const std::string& path);
    /// The command line's unlock of one folder, found by its path or its locked name. A folder
    /// that is not listed is done when it is open at that path.
    Outcome commandLineUnlock(const std::string& path);

private:
    template <typename Work> void underLock(bool fresh, Work&& work);
    void load();
    void reconcile();
    void save();
    void catchUp();

    platform::FileSystem& m_fs;
    HeldMessages m_held;
    StoreContext m_ctx;
    std::string m_listFile;
    DirList m_list;
    std::string m_stamp;  // the list file as this owner last read or wrote it
    std::function<void()> m_changed;
};

/// The row of a folder named by its path, with or without a trailing separator, or by its
/// locked name (path + ".."), as a file manager shows a locked folder. The row found becomes
/// selected.
std::optional<std::size_t> FindListedFolder(DirList& list, std::string_view argument);

}  // namespace cm::store
