#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/DirList.h"
#include "store/StoreContext.h"

namespace cm::platform {
class FileSystem;
class FolderLock;
}  // namespace cm::platform

namespace cm::store {

/// Holds the list file's lock for one load-change-save, so that two processes never save over
/// each other's change. Makes the data directory when it is missing.
class ListFileLock final {
public:
    ListFileLock(const StoreContext& ctx, const std::string& listFile);
    ~ListFileLock();
    ListFileLock(const ListFileLock&) = delete;
    ListFileLock& operator=(const ListFileLock&) = delete;

private:
    std::unique_ptr<platform::FolderLock> m_lock;
};

/// Brings the rows in line with the disk after a crash between a rename and the save that
/// records it: a row whose folder is found only in its other state takes that state; a row
/// whose folder is found in both states, or in neither, stays as it is. A row whose state word
/// was lost takes its state from the disk, and is taken for open only when its folder is found
/// open. Then every folder's access is put in line with its row (withdrawn while locked, given
/// back once open). Returns the rows whose state changed.
std::vector<std::size_t> ReconcileDirList(const StoreContext& ctx, DirList& list);

/// What the user is told about reconciled rows (one message for all of them).
std::string ReconcileMessage(const DirList& list, const std::vector<std::size_t>& rows);

/// A locked row whose folder was opened outside the tool: its access given back (a chmod, a file
/// manager's Properties) or its locked name changed back, while it still carries our mark. The
/// tool's own unlock removes the mark before the folder is reachable, so a marked, reachable
/// folder was opened by someone else.
struct OpenedOutside {
    std::size_t row = 0;
    std::int64_t changed = 0;  ///< the folder's last status change (seconds since 1970), 0 if unknown
};

/// Whether any locked row's folder was opened outside the tool. Reads the disk only: cheap
/// enough to ask every second.
bool AnyOpenedOutside(const platform::FileSystem& fs, const DirList& list);

/// Closes again every locked folder that was opened outside the tool: a locked name changed back
/// is renamed to it again (a move that is refused leaves the folder closed where it is), the
/// access withdrawn. Returns the rows found, for the one message that names them.
std::vector<OpenedOutside> CloseOpenedOutside(const StoreContext& ctx, const DirList& list);

/// "opened outside Cindermoor": each folder with the local time it was changed.
std::string OpenedOutsideMessage(const DirList& list, const std::vector<OpenedOutside>& found);

}  // namespace cm::store
