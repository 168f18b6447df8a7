#pragma once

#include "platform/FileSystem.h"

#include <functional>
#include <string>

namespace cm::platform {

/// The file system of Windows. Paths are UTF-8 and reach Win32 in their long form ("\\?\"), so
/// that a locked folder keeps the two dots its name ends in. No access right is ever taken from
/// a folder: the shell's refusal to open a name ending in dots is the lock. What withdrawAccess
/// sets instead is the folder's System attribute, without which the shell ignores a disguise's
/// desktop.ini; that attribute therefore counts as both withdrawn and marked.
class WinFileSystem final : public FileSystem {
public:
    bool directoryExists(const std::string& path) const override;
    bool fileExists(const std::string& path) const override;
    EntryKind entryKind(const std::string& path) const override;
    bool createDirectory(const std::string& path) override;
    MoveResult moveFolder(const std::string& from, const std::string& to) override;
    bool moveFile(const std::string& from, const std::string& to) override;
    bool deleteFile(const std::string& path) override;
    void setHiddenSystem(const std::string& path) override;
    bool removeDirectory(const std::string& path) override;
    std::string readFile(const std::string& path, std::uint64_t maxBytes) const override;
    void writeFileAtomic(const std::string& path, std::string_view bytes,
                         FileAccess access = FileAccess::OwnerOnly) override;
    bool writeFileIfAbsent(const std::string& path, std::string_view bytes,
                           FileAccess access = FileAccess::OwnerOnly) override;
    std::vector<FolderUser> folderUsers(const std::string& folder) override;
    WithdrawResult withdrawAccess(const std::string& folder) override;
    bool restoreAccess(const std::string& folder) override;
    FolderAccess folderAccess(const std::string& folder) const override;
    LockRefusal lockRefusal(const std::string& folder, const std::string& lockedName) override;
    std::string fileNameFromAnsi(std::string_view ansiName) const override;
    /// A named mutex, which belongs to the thread that took it: drop the lock on that thread.
    std::unique_ptr<FolderLock> lockFolder(const std::string& folder) override;
    std::string fileStamp(const std::string& path) const override;
    std::vector<std::string> listFolder(const std::string& folder) const override;
    void beginMoveBatch() override;
    void endMoveBatch() override;

private:
    /// Writes a temporary file beside path and renames it into place; false when replace is off
    /// and the target exists.
    bool publish(const std::string& path, std::string_view bytes, bool replace);

    int m_batchDepth = 0;
};

namespace win {

/// The form of a path that Win32 takes as it stands (see longPath), without trailing
/// separators; a drive's root keeps its own. Throws FileError naming the path when it is not
/// valid UTF-8.
std::wstring nativePath(const std::string& path);

/// What a folder listing tells of one entry.
struct ListedEntry {
    std::wstring name;
    unsigned long attributes = 0;
    /// A reparse point that names another entry (symbolic link, junction, mount point), as
    /// opposed to one a filter serves in place, like a cloud placeholder or a compressed file.
    bool link = false;
};

/// Calls found for each entry of a folder (a native path) but "." and "..", until it returns
/// false. False when the folder cannot be listed.
bool listEntries(const std::wstring& folder, const std::function<bool(const ListedEntry&)>& found);

}  // namespace win

}  // namespace cm::platform
