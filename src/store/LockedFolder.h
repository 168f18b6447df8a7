#pragma once

#include <string>

namespace cm::store {

/// A folder that this tool locked, as the disk shows it, with the row that unlocks it.
struct LockedFolder {
    std::string onDisk;  ///< where the folder is now
    std::string path;  ///< the row's path: where the folder belongs when open
    bool typeB = false;  ///< disguised (else locked by renaming)
    /// In the tool's code page (GBK). Empty for a lock by renaming, and for a folder disguised at
    /// its own name whose desktop.ini cannot be read while it is locked.
    std::string disguiseName;

    bool operator==(const LockedFolder&) const = default;
};

}  // namespace cm::store
