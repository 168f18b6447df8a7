#pragma once

#include <optional>
#include <string>

namespace cm::platform {

enum class RegistryRoot {
    ClassesRoot,  ///< HKEY_CLASSES_ROOT
    CurrentUser,  ///< HKEY_CURRENT_USER
    LocalMachine,  ///< HKEY_LOCAL_MACHINE
};

/// The keys and string values the tool keeps outside its data files. Key paths use "\" between
/// their parts, as on Windows; a leading or trailing "\" is ignored and parts are compared
/// without regard to ASCII letter case. The empty value name is the key's default value.
///
/// Every call may throw FileError when the store behind the registry cannot be read or written.
/// A store found damaged is kept aside whole under another name and started afresh; the next
/// takeRepairNotice says so once.
class Registry {
public:
    virtual ~Registry() = default;

    /// Opens the key, creating it (and its parents) when missing.
    virtual void createKey(RegistryRoot root, const std::string& key) = 0;

    /// The string value, or nothing when the key or the value is missing.
    virtual std::optional<std::string> readString(RegistryRoot root, const std::string& key,
                                                  const std::string& valueName) const = 0;

    /// Writes a string value, creating the key when missing.
    virtual void writeString(RegistryRoot root, const std::string& key, const std::string& valueName,
                             const std::string& data)
        = 0;

    /// Deletes the key with all its subkeys. A missing key is not an error.
    virtual void deleteKey(RegistryRoot root, const std::string& key) = 0;

    /// What the user must be told about a damaged store set aside since the last call (where it
    /// was kept); empty when nothing happened.
    virtual std::string takeRepairNotice() = 0;
};

}  // namespace cm::platform
