#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FolderWalker.h"
#include "store/LockedFolder.h"

namespace cm::platform {
class FileSystem;
}
namespace cm::store {
class ListOwner;
class UserNotifier;
}  // namespace cm::store

namespace cm::app {

class Prompts;

using LockedFolder = store::LockedFolder;

/// What a search for locked folders found.
struct RescueScan {
    std::vector<LockedFolder> found;  ///< in the order of their paths on disk
    std::uint64_t foldersSeen = 0;  ///< folders looked at, found ones included
    std::uint64_t foldersUnreadable = 0;  ///< folders that could not be looked into
    std::chrono::steady_clock::duration took{};
    bool cancelled = false;
    platform::WalkEnd end = platform::WalkEnd::Done;
};

/// How often (in folders looked at) a search reports its progress.
inline constexpr std::uint64_t kRescueProgressStep = 1024;

/// Searches the tree of root for folders this tool locked and no list may name any more, without
/// following links, leaving the root's mount or going into what it finds; a folder seen under two
/// paths is found once. What a locked folder
/// shows from outside decides:
///  - a name ending in ".." that carries our kept mode, or whose access is withdrawn and which
///    belongs to this user: locked by renaming;
///  - our own desktop.ini inside (at any name): disguised;
///  - a disguise name with its access withdrawn, belonging to this user or carrying our kept mode:
///    disguised and renamed;
///  - any other name with its access withdrawn and our kept mode: disguised where it stands (its
///    desktop.ini cannot be read while it is locked, so the disguise name is known only to root).
/// Changes nothing. Checks cancel at every folder and calls progress (on the searching thread)
/// every kRescueProgressStep folders.
RescueScan FindLockedFolders(platform::FolderWalker& walker, const platform::FileSystem& fs, const std::string& root,
                             const std::atomic<bool>& cancel, const std::function<void(std::uint64_t)>& progress = {});

/// Which of the found folders the list names already, in their order (all false without a list).
/// Reads the list file and changes nothing; a list that cannot be read throws (FileError,
/// StoreError).
std::vector<bool> FindListed(platform::FileSystem& fs, store::UserNotifier& notifier, std::uint8_t lineKey,
                             const std::string& exeDir, const std::vector<LockedFolder>& found);

/// Said after a found folder the list names already: it is not offered for adding.
inline constexpr std::string_view kAlreadyListedNote = "  (already listed)";

/// What adding found folders to the list did.
struct RescueAdded {
    std::size_t added = 0;
    std::size_t alreadyListed = 0;
    std::size_t refused = 0;  ///< paths the list cannot hold (told through the notifier)
};

/// Adds the chosen folders to the list as locked rows through the list's owner, skipping paths
/// listed already, then tells a running instance to reload the list. Failures throw (FileError,
/// StoreError) with the list file as it was.
RescueAdded AddLockedFolders(store::ListOwner& owner, const std::string& exeDir,
                             const std::vector<LockedFolder>& chosen);

/// One line of a found folder for the user: where it is and how it is locked.
std::string DescribeLockedFolder(const platform::FileSystem& fs, const LockedFolder& folder);

/// "Looked at N folders in S s; found F locked folders" for the user, with how many of those the
/// list names already.
std::string DescribeSearch(const RescueScan& scan, std::size_t listed = 0);

/// Why a search could not start, for the user; empty when it ran.
std::string RescueRootProblem(const RescueScan& scan, const std::string& root);

/// What the search of a terminal run needs.
struct TerminalRescue {
    store::ListOwner& owner;  ///< tells the prompts
    platform::FolderWalker& walker;
    Prompts& prompts;
    std::string exeDir;
    std::string root;  ///< absolute and clean
    std::function<void(std::uint64_t)> progress{};
};

/// The search without windows: the password first (refused: exit status 1), then the search,
/// the folders found listed (those listed already marked so), and, when any is not listed yet,
/// the question whether to add them. Returns the exit status.
int RunRescueOnTerminal(const TerminalRescue& run);

}  // namespace cm::app
