#pragma once

#include "platform/Registry.h"

#include <string>

namespace cm::platform {

/// The registry kept in a REGEDIT4 text file, for systems that have none. The file is the only
/// state: every call reads it again under a lock, so that several processes can share it.
///
/// Comment lines and values of other types found in the file are written back unchanged; blank
/// lines and line ends are normalised (CR LF) whenever the file is rewritten.
///
/// A pipe, socket, device or folder in place of the file is refused (FileError) by the first call
/// that meets it; later calls take it as a missing file and write nothing, so it is told once.
class RegFileRegistry final : public Registry {
public:
    /// The file need not exist; its folder is made on the first write.
    explicit RegFileRegistry(std::string path);

    void createKey(RegistryRoot root, const std::string& key) override;
    std::optional<std::string> readString(RegistryRoot root, const std::string& key,
                                          const std::string& valueName) const override;
    void writeString(RegistryRoot root, const std::string& key, const std::string& valueName,
                     const std::string& data) override;
    /// The key with an empty path is the root itself, which cannot be deleted (FileError).
    void deleteKey(RegistryRoot root, const std::string& key) override;
    std::string takeRepairNotice() override;

    const std::string& path() const noexcept { return m_path; }

private:
    std::string m_path;
    mutable std::string m_repairNotice;
    mutable bool m_notAFileTold = false;
};

}  // namespace cm::platform
