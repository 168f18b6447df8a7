#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "store/CommandResult.h"
#include "store/DirList.h"
#include "store/StoreContext.h"

namespace cm::platform {
class FileSystem;
}

namespace cm::store {

/// Appended to a folder path to name (and keep) its locked form: "..", then a separator.
std::string LockSuffix();

/// Where a folder's own desktop.ini waits while the folder is disguised.
inline constexpr std::string_view kSetAsideDesktopIni = "desktop.ini.cindermoor";

/// What an unlock ended with.
enum class UnlockResult {
    Unlocked,  ///< the folder is open at its path (also when the row was not locked)
    StillLocked,  ///< the folder could not be brought back; the row keeps its state
    NotFound,  ///< the folder is under none of its names; the row keeps its state
};

/// Whether the folder holds the two-line desktop.ini this tool writes (a regular file, never a
/// link).
bool HasOwnDesktopIni(const platform::FileSystem& fs, const std::string& folder);

/// Where a disguised folder sits when the lock also renamed it: its parent + the disguise name.
std::string DisguisedPath(const platform::FileSystem& fs, const std::string& path, std::string_view disguiseName);

/// Locks one row whatever its state: by renaming (no disguise name) or by disguise, then takes
/// the folder's access away so that nobody else can open it. A lock that cannot be completed is
/// undone and the user is told why. Returns whether the row is locked now.
bool LockDir(const StoreContext& ctx, DirList& list, std::size_t row, bool rename);

/// Unlocks one row by its state word: gives the folder its access back and undoes the rename
/// or disguise. A folder that cannot be brought back keeps its lock and its row its state.
UnlockResult UnlockDir(const StoreContext& ctx, DirList& list, std::size_t row, bool rename);

/// Writes the disguise desktop.ini into a folder (setting a desktop.ini of the user's own
/// aside) and, when asked, renames the folder to the disguise name. Returns whether
/// desktop.ini exists right after it was written.
bool WriteDesktopIni(const StoreContext& ctx, std::string_view classId, std::string_view disguiseName,
                     const std::string& folder, bool rename);

// The batch commands act on rows given in ascending order (Rows::resolve) and say, per folder,
// what came of it.

/// Locks the open rows among these; a row locked already is left out of the result.
CommandResult LockDirs(const StoreContext& ctx, DirList& list, std::span<const std::size_t> rows, bool rename);
/// Unlocks these rows, silently: a folder that stays locked shows so in its row.
CommandResult UnlockDirs(const StoreContext& ctx, DirList& list, std::span<const std::size_t> rows, bool rename);
/// Locks the open rows among these and unlocks the others.
CommandResult ToggleDirs(const StoreContext& ctx, DirList& list, std::span<const std::size_t> rows, bool rename);
/// Unlocks and deletes these rows. A row whose folder could not be unlocked stays in the list
/// (no locked folder is left that no list names), and the user is told once; a row whose folder
/// is under none of its names goes, and the user is told which.
CommandResult RemoveDirs(const StoreContext& ctx, DirList& list, std::span<const std::size_t> rows, bool rename);

/// Where a locked row's folder sits: its locked name, its path, or its disguise name.
std::string LockedLocation(const platform::FileSystem& fs, const DirEntry& entry);

/// The line that names a folder whose unlock was refused, with why where the disk tells: its
/// name taken, the programs that hold it, or what its file system refuses.
std::string UnlockRefusedLine(platform::FileSystem& fs, const DirEntry& entry);

/// Whether the folder can be locked under lockedName; when it cannot, the user is told why (in a
/// message of its own for each cause) and nothing has been changed.
bool LockableOrTell(const StoreContext& ctx, const std::string& path, const std::string& lockedName);

/// Whether the disk still shows the row's folder locked or disguised by this tool, whatever the
/// row says.
bool FolderStillHidden(const platform::FileSystem& fs, const DirEntry& entry);

/// A folder as a refusal names it: its path, then the programs of this user that hold it.
std::string RefusedFolder(platform::FileSystem& fs, std::string_view path, const std::string& onDisk);

/// Renames every folder of a list file that sits under its locked name back to its path,
/// without a list. Used when uninstalling.
void UnlockListedDirs(const StoreContext& ctx, const std::string& file, int subItemCount);

/// Gives a folder addressed as its path plus the lock suffix its access back and renames it
/// back to its path.
void UnlockRenamedDir(const StoreContext& ctx, const std::string& lockedPath);

}  // namespace cm::store
