#pragma once

#include "platform/Registry.h"

#include <string>

struct HKEY__;  // <windows.h>'s HKEY, without that header in every file that makes a registry

namespace cm::platform {

/// The Windows registry, all of it below HKEY_CURRENT_USER so that no administrator is needed:
/// ClassesRoot is written under Software\Classes there (which HKEY_CLASSES_ROOT shows),
/// CurrentUser and LocalMachine at the key path as given. Values are REG_SZ; a value of another
/// type reads as missing. Failures throw FileError naming the key, with the system's message.
class WinRegistry final : public Registry {
public:
    WinRegistry();
    /// Keeps all three roots below base instead, which stays open and the caller's to close;
    /// baseName stands for it in error messages.
    WinRegistry(HKEY__* base, std::string baseName);

    void createKey(RegistryRoot root, const std::string& key) override;
    std::optional<std::string> readString(RegistryRoot root, const std::string& key,
                                          const std::string& valueName) const override;
    void writeString(RegistryRoot root, const std::string& key, const std::string& valueName,
                     const std::string& data) override;
    /// A key with an empty path is the root itself, which is never deleted (FileError).
    void deleteKey(RegistryRoot root, const std::string& key) override;
    /// Always empty: the registry is never set aside.
    std::string takeRepairNotice() override;

private:
    struct Place;
    Place placeOf(RegistryRoot root, const std::string& key) const;

    HKEY__* m_base;
    std::string m_baseName;
};

}  // namespace cm::platform
