#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "store/DirList.h"
#include "store/StoreContext.h"

namespace cm::platform {
class FolderLock;
}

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

}  // namespace cm::store
