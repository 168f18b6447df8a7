#pragma once

#include <string>

#include "store/StoreContext.h"

namespace cm::store {

/// The nine options that steer how folders are added, locked and unlocked. A default-constructed
/// record has every flag off and both texts empty: that is what the tool works with until the
/// options file has been loaded after login.
struct Options {
    bool appectDir = false;  ///< accept folders dropped on the main window
    bool reName = false;  ///< disguised folders also take the disguise name
    std::string lockKind;  ///< kept and written back; nothing reads it
    std::string disguiseName;  ///< disguise of newly added folders; empty = lock by renaming
    bool jieMi = false;  ///< unlock all at login, lock all at exit
    bool jiaMi = false;  ///< shown by the options window; nothing else reads it
    bool showType = false;  ///< always loaded off
    bool jiaMiNow = false;  ///< lock folders added by drop or browser at once
    bool showTip = false;  ///< stored only

    /// The values without an options file.
    static Options defaults();

    bool operator==(const Options&) const = default;
};

/// Fills the record from the file. Without the file, creates the data directory (one level)
/// and gives the defaults; the file is not written. A short file reads its missing lines as
/// empty. Throws FileError when the file cannot be read.
void LoadOptions(const StoreContext& ctx, Options& options, const std::string& path);

/// Writes the whole record, whole or not at all. Throws StoreError for a text that could not be
/// read back unchanged, FileError when the file cannot be written.
void SaveOptions(const StoreContext& ctx, const Options& options, const std::string& path);

}  // namespace cm::store
