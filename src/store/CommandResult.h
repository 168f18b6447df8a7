#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace cm::store {

/// What a list command came to for one folder.
enum class Outcome {
    Done,  ///< locked, open, added or taken off, as asked
    Refused,  ///< it could not be, and the user has been told why
    NotFound,  ///< no such folder: nothing was changed for it
    AlreadyListed,  ///< an add of a folder the list names already
};

struct FolderOutcome {
    std::string path;
    Outcome outcome = Outcome::Done;
    /// For a refusal: the line the user was shown for this folder (its path, then why, with
    /// the programs that hold it where the disk tells). Empty otherwise.
    std::string reason{};
};

/// Every folder a command acted on, in list order.
struct CommandResult {
    std::vector<FolderOutcome> folders;

    std::size_t count(Outcome outcome) const
    {
        return static_cast<std::size_t>(std::count_if(folders.begin(), folders.end(),
                                                      [&](const FolderOutcome& f) { return f.outcome == outcome; }));
    }
    bool allDone() const { return count(Outcome::Done) == folders.size(); }
};

}  // namespace cm::store
