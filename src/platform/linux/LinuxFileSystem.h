#pragma once

#include "platform/FileSystem.h"
#include "platform/linux/InUseScanner.h"

#include <optional>

namespace cm::platform {

/// The file system of a Linux desktop. Folder moves never replace a target and are refused while
/// one of the user's processes works inside the folder, as the tool's users expect from Windows.
/// A folder's access is withdrawn by clearing its permission bits (mode 000); the mode it had is
/// kept in the extended attribute kModeAttribute on the folder itself.
inline constexpr const char* kModeAttribute = "user.cindermoor.mode";

class LinuxFileSystem final : public FileSystem {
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
    std::unique_ptr<FolderLock> lockFolder(const std::string& folder) override;
    std::string fileStamp(const std::string& path) const override;
    std::vector<std::string> listFolder(const std::string& folder) const override;
    void beginMoveBatch() override;
    void endMoveBatch() override;

private:
    /// Writes a temporary file beside path and renames it into place; false when replace is off
    /// and the target exists.
    bool publish(const std::string& path, std::string_view bytes, FileAccess access, bool replace);
    bool isInUse(const std::string& canonicalFolder);
    const linux_fs::InUseScanner& snapshot(std::optional<linux_fs::InUseScanner>& fresh);

    int m_batchDepth = 0;
    std::optional<linux_fs::InUseScanner> m_batchSnapshot;  ///< taken at the batch's first move
};

}  // namespace cm::platform
