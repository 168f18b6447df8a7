#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cm::platform {

/// Tells one folder from another whatever path leads to it: on Linux its device and inode.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    auto operator<=>(const FolderIdentity&) const = default;
};

/// One folder met in a walk, as far as it can be seen from outside: a locked folder cannot be
/// listed or read, even by its owner, but its name, owner, access and the names of its extended
/// attributes still show.
class WalkedFolder {
public:
    virtual ~WalkedFolder() = default;
    /// The folder's path: the walk's root, then the names down to it.
    virtual const std::string& path() const = 0;
    /// The last component of the path.
    virtual std::string_view name() const = 0;
    /// Whether it belongs to the user running the walk.
    virtual bool ownedByUser() const = 0;
    /// Whether its access is withdrawn (see FileSystem::withdrawAccess).
    virtual bool withdrawn() const = 0;
    /// Whether it carries what withdrawAccess keeps to restore it; asked only when needed, as it
    /// costs a call of the operating system.
    virtual bool marked() const = 0;
    /// A regular file inside it (never a link), whole; nothing when it cannot be read or is
    /// larger than maxBytes.
    virtual std::optional<std::string> readFile(std::string_view name, std::uint64_t maxBytes) const = 0;
    /// Which folder it is; nothing where the platform cannot tell it cheaply.
    virtual std::optional<FolderIdentity> identity() const { return std::nullopt; }
};

/// What the walk does after a folder was met.
enum class WalkStep {
    Enter,  ///< go on into it (when it can be listed)
    Skip,  ///< leave what is inside alone
    Stop,  ///< end the walk now
};

/// Told of every folder of a walk, from the walk's thread.
class FolderVisitor {
public:
    virtual ~FolderVisitor() = default;
    /// A folder, before anything inside it is read.
    virtual WalkStep meet(const WalkedFolder& folder) = 0;
    /// A folder that was entered and holds a regular file named as the walk's watched file:
    /// Enter goes on to its subfolders, Skip leaves them.
    virtual WalkStep holdsWatchedFile(const WalkedFolder& folder) = 0;
    /// A folder that was to be entered but could not be listed (no right to read it, or gone).
    virtual void unreadable(const WalkedFolder& folder) = 0;
};

/// How a walk ended.
enum class WalkEnd {
    Done,
    Stopped,  ///< a visitor said Stop
    RootMissing,
    RootNotFolder,  ///< a file, a symbolic link or anything else but a folder
};

/// Walks a folder tree depth first without following symbolic links and without leaving the
/// root's mount: neither another file system nor another mount of the same one (a bind mount)
/// is met. Folders that cannot be listed are met but not entered.
class FolderWalker {
public:
    virtual ~FolderWalker() = default;
    /// Meets root first, then every folder below it that the visitor lets it reach.
    virtual WalkEnd walk(const std::string& root, std::string_view watchedFile, FolderVisitor& visitor) = 0;
};

/// The walker of this platform.
std::unique_ptr<FolderWalker> createFolderWalker();

}  // namespace cm::platform
