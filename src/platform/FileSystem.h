#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cm::platform {

/// What a folder move ended with. Callers that only care about success compare with Moved.
enum class MoveResult {
    Moved,
    SourceMissing,
    TargetExists,
    InUse,  ///< a process of this user works inside the folder
    Failed,  ///< any other refusal of the operating system
};

/// Permissions for files the tool creates. Only the Linux build uses them.
enum class FileAccess {
    OwnerOnly,  ///< data, settings and hand-off files
    Shared,  ///< files placed in the user's own folders
};

/// What a directory entry is, judged without following a final symbolic link.
enum class EntryKind {
    None,
    File,
    Directory,
    Link,  ///< a symbolic link, dangling or not
    Other,  ///< a FIFO, socket or device
};

/// Whether others can still open a folder, as far as this tool is concerned.
struct FolderAccess {
    bool withdrawn = false;  ///< nobody but root can list or enter it
    bool marked = false;  ///< it carries what withdrawAccess keeps to restore it
    std::int64_t changed = 0;  ///< its last status change, in seconds since 1970; 0 when unknown
};

/// What taking the access away from a folder ended with.
enum class WithdrawResult {
    Withdrawn,
    NotOwner,  ///< the folder belongs to another user
    Failed,  ///< any other refusal of the operating system
};

/// Why a folder cannot be locked, found before anything is changed.
enum class LockRefusal {
    None,
    NotFound,  ///< no folder at the path
    OtherOwner,  ///< it belongs to another user (also for root: root's list holds root's folders)
    ReadOnly,  ///< its file system is mounted read-only
    NotPermitted,  ///< it or its parent folder is immutable or append-only
    MountPoint,  ///< a file system is mounted on it
    ParentNotWritable,  ///< its parent folder does not let this user rename entries
    NameTooLong,  ///< the locked name would be longer than the file system allows
    NoAccessRights,  ///< the file system keeps no access rights, or no name ending in two dots
};

/// A program of this user that works inside a folder.
struct FolderUser {
    long pid = 0;
    std::string name;  ///< the program's short name, as the process table gives it
};

/// An exclusive lock, held until the object goes.
class FolderLock {
public:
    virtual ~FolderLock() = default;
};

/// Everything the tool does to files and folders goes through this interface, so that tests can
/// run in temporary folders and inject faults. Paths are byte strings in the file system's own
/// encoding; a path may end in the platform separator wherever a folder is meant.
///
/// Routine refusals (a folder that is not there, a move that cannot be made) are results.
/// Failures while reading or writing a file throw FileError.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    /// True when the path names an existing directory. A trailing separator is accepted and
    /// trailing dots are kept as part of the name.
    virtual bool directoryExists(const std::string& path) const = 0;

    /// True when the path names an existing file that is not a directory.
    virtual bool fileExists(const std::string& path) const = 0;

    /// What the path names, without following a final symbolic link.
    virtual EntryKind entryKind(const std::string& path) const = 0;

    /// Creates one directory level (private to the user). False when it could not be created.
    virtual bool createDirectory(const std::string& path) = 0;

    /// Renames a folder. Never replaces an existing target, and refuses while a process of this
    /// user has its working folder, an open file or a mapped file inside the folder.
    virtual MoveResult moveFolder(const std::string& from, const std::string& to) = 0;

    /// Renames a file, symbolic link or other entry that is not a folder, never replacing an
    /// existing target. False when it could not be moved.
    virtual bool moveFile(const std::string& from, const std::string& to) = 0;

    /// Deletes a file, also one marked hidden or system. False when nothing was deleted.
    virtual bool deleteFile(const std::string& path) = 0;

    /// Marks a file hidden and system where the platform has such marks.
    virtual void setHiddenSystem(const std::string& path) = 0;

    /// Removes an empty directory. False when it is not empty or not there.
    virtual bool removeDirectory(const std::string& path) = 0;

    /// Reads a whole file. Throws FileError when it cannot be opened or read, or when it is
    /// larger than maxBytes (so that a damaged or foreign file cannot exhaust memory).
    virtual std::string readFile(const std::string& path, std::uint64_t maxBytes) const = 0;

    /// Replaces a file with the given bytes, whole or not at all: the bytes go to a temporary
    /// file in the same folder, which is flushed to disk and then renamed over the target.
    /// Throws FileError on failure; the old file is then untouched.
    virtual void writeFileAtomic(const std::string& path, std::string_view bytes,
                                 FileAccess access = FileAccess::OwnerOnly)
        = 0;

    /// Like writeFileAtomic, but never replaces: returns false, writing nothing, when the target
    /// exists already (also when another process puts it there at the same moment).
    virtual bool writeFileIfAbsent(const std::string& path, std::string_view bytes,
                                   FileAccess access = FileAccess::OwnerOnly)
        = 0;

    /// The programs of this user that have their working folder, an open file or a mapped file
    /// inside the folder (those that make a move of it refuse with InUse), in process order.
    virtual std::vector<FolderUser> folderUsers(const std::string& folder) = 0;

    /// Takes every access right off a folder, so that no file manager, shell or program of
    /// another user can list or enter it. What it allowed before is kept on the folder itself so
    /// that restoreAccess can put it back. Withdrawing it again leaves the kept rights alone.
    virtual WithdrawResult withdrawAccess(const std::string& folder) = 0;

    /// Gives a folder back the access that withdrawAccess took (where nothing was kept, what a
    /// new folder of this user would get). A folder whose access was never taken is left alone.
    /// False when the access could not be changed.
    virtual bool restoreAccess(const std::string& folder) = 0;

    /// Whether a folder's access is withdrawn, and whether it carries the kept rights.
    virtual FolderAccess folderAccess(const std::string& folder) const = 0;

    /// Whether the folder can be locked under lockedName (its own path, for a lock in place):
    /// what the file system and its owner would refuse, checked without changing anything the
    /// user can see. Programs working inside it are not looked at: the move refuses those.
    virtual LockRefusal lockRefusal(const std::string& folder, const std::string& lockedName) = 0;

    /// Converts a name in the tool's own 8-bit code page (GBK) to the file system's encoding.
    virtual std::string fileNameFromAnsi(std::string_view ansiName) const = 0;

    /// Takes an exclusive lock on a folder, waiting for another process that holds it. Processes
    /// that share a file in the folder use it around their read-change-write. Throws FileError
    /// when the folder cannot be opened.
    virtual std::unique_ptr<FolderLock> lockFolder(const std::string& folder) = 0;

    /// The names in a folder (not "." and ".."); empty when it cannot be read.
    virtual std::vector<std::string> listFolder(const std::string& folder) const = 0;

    /// Something that changes whenever the file is replaced or rewritten; empty when the file is
    /// missing.
    virtual std::string fileStamp(const std::string& path) const = 0;

    /// Starts a batch of folder moves: the in-use check reads the process table once for the
    /// whole batch instead of once per move. Batches nest; use MoveBatch rather than calling
    /// these directly.
    virtual void beginMoveBatch() = 0;
    virtual void endMoveBatch() = 0;
};

/// Scope of a batch of folder moves.
class MoveBatch final {
public:
    explicit MoveBatch(FileSystem& fs)
        : m_fs(fs)
    {
        m_fs.beginMoveBatch();
    }
    ~MoveBatch() { m_fs.endMoveBatch(); }
    MoveBatch(const MoveBatch&) = delete;
    MoveBatch& operator=(const MoveBatch&) = delete;

private:
    FileSystem& m_fs;
};

}  // namespace cm::platform
