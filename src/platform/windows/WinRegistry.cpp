/*
 * Maps each RegistryRoot and key path to a subkey below one base key through placeOf, then
 * creates, reads, writes and deletes with the Win32 registry calls. Every operation builds its
 * Place first, so a path that cannot be converted and a failing call are both reported with the
 * same full key name. KeyHandle closes each key that a call opens. A missing key or value is no
 * error for readString and deleteKey; other failures throw FileError with the system's text.
 */
#include "platform/windows/WinRegistry.h"

#include <windows.h>

#include <cwchar>
#include <string_view>
#include <utility>

#include "platform/FileError.h"
#include "platform/windows/WinText.h"

namespace cm::platform {

namespace {

// Prefixed to ClassesRoot keys only; CurrentUser and LocalMachine keys lie straight below the
// base.
constexpr std::string_view kClassesKey = "Software\\Classes";

/// The key's parts joined with single "\"; empty parts (leading, trailing, doubled "\") dropped.
std::string cleanKey(std::string_view key)
{
    std::string clean;
    // Example: "\a\\b\" gives the parts "", "a", "", "b" and "", of which only "a" and "b" are
    // kept, giving "a\b"; an empty or all-separator key gives "".
    for (std::size_t start = 0; start < key.size();) {
        std::size_t end = key.find('\\', start);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > start) {
            if (!clean.empty())
                clean += '\\';
            clean.append(key.substr(start, end - start));
        }
        // Steps past the separator; when end reached the key's end this leaves start beyond it and
        // ends the loop.
        start = end + 1;
    }
    return clean;
}

bool missing(LSTATUS status)
{
    // Both codes count as missing, whether the value or a key on its path is absent.
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

// Owns at most one open key and closes it on destruction; it cannot be copied, so the key is
// closed exactly once.
class KeyHandle final {
public:
    KeyHandle() = default;
    ~KeyHandle()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;

    // Handed to a call that fills in the opened key, which this handle then owns.
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

}  // namespace

/// Where a key of the caller lies below the base, and its full name for messages.
struct WinRegistry::Place {
    std::wstring subKey;
    std::string name;
    // True when the caller's key is empty after cleaning, even for ClassesRoot, whose subKey is
    // then Software\Classes itself.
    bool isRoot = false;
};

WinRegistry::WinRegistry()
    : WinRegistry(HKEY_CURRENT_USER, "HKEY_CURRENT_USER")
{
}

WinRegistry::WinRegistry(HKEY__* base, std::string baseName)
    : m_base(base)
    , m_baseName(std::move(baseName))
{
}

WinRegistry::Place WinRegistry::placeOf(RegistryRoot root, const std::string& key) const
{
    // A per-user installation has no right to write HKEY_LOCAL_MACHINE, so the tool's machine-wide
    // settings live at the same key path below HKEY_CURRENT_USER.
    const std::string clean = cleanKey(key);
    // Example: ClassesRoot with "\.txt\" gives "Software\Classes\.txt" and the name
    // "HKEY_CURRENT_USER\Software\Classes\.txt"; CurrentUser with "" gives an empty subKey, the
    // bare base name, and isRoot.
    std::string full = root == RegistryRoot::ClassesRoot ? std::string(kClassesKey) : std::string();
    if (!full.empty() && !clean.empty())
        full += '\\';
    full += clean;
    Place place;
    place.name = full.empty() ? m_baseName : m_baseName + "\\" + full;
    // A key that is not valid UTF-8 throws FileError named by place.name.
    place.subKey = win::widen(full, place.name.c_str());
    place.isRoot = clean.empty();
    return place;
}

void WinRegistry::createKey(RegistryRoot root, const std::string& key)
{
    const Place place = placeOf(root, key);
    KeyHandle opened;
    // Creates the key and any missing parents, or opens it when it exists; the least right is
    // asked, since the handle is only closed again.
    const LSTATUS status = RegCreateKeyExW(m_base, place.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_QUERY_VALUE, nullptr, opened.out(), nullptr);
    if (status != ERROR_SUCCESS)
        throw FileError(place.name, win::errorText(static_cast<unsigned long>(status)));
}

std::optional<std::string> WinRegistry::readString(RegistryRoot root, const std::string& key,
                                                   const std::string& valueName) const
{
    const Place place = placeOf(root, key);
    const std::wstring name = win::widen(valueName, place.name.c_str());
    // Without RRF_NOEXPAND an expandable string would pass as REG_SZ, expanded.
    constexpr DWORD kStringsOnly = RRF_RT_REG_SZ | RRF_NOEXPAND;
    DWORD bytes = 0;
    // With no buffer this call only reports the size in bytes, terminator included.
    LSTATUS status = RegGetValueW(m_base, place.subKey.c_str(), name.c_str(), kStringsOnly, nullptr, nullptr, &bytes);
    // The value may grow between the two calls; then the size is asked again.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        // One wchar_t more than reported, so a stored string without a terminator still has room
        // for one.
        std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        status = RegGetValueW(m_base, place.subKey.c_str(), name.c_str(), kStringsOnly, nullptr, data.data(), &bytes);
        if (status == ERROR_SUCCESS) {
            // Cut at the first null within the returned bytes, so the terminator and anything
            // after it are dropped.
            data.resize(wcsnlen(data.c_str(), bytes / sizeof(wchar_t)));
            return win::narrow(data, place.name.c_str());
        }
    }
    // ERROR_UNSUPPORTED_TYPE means the value exists but is not a plain REG_SZ, which reads as
    // missing.
    if (missing(status) || status == ERROR_UNSUPPORTED_TYPE)
        return std::nullopt;
    throw FileError(place.name, win::errorText(static_cast<unsigned long>(status)));
}

void WinRegistry::writeString(RegistryRoot root, const std::string& key, const std::string& valueName,
                              const std::string& data)
{
    const Place place = placeOf(root, key);
    const std::wstring name = win::widen(valueName, place.name.c_str());
    const std::wstring text = win::widen(data, place.name.c_str());
    KeyHandle opened;
    // The key is created when absent, so writing a value never fails merely because its key is
    // missing.
    LSTATUS status = RegCreateKeyExW(m_base, place.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                     nullptr, opened.out(), nullptr);
    if (status == ERROR_SUCCESS) {
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));  // with the terminating null
        status
            = RegSetValueExW(opened.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    }
    if (status != ERROR_SUCCESS)
        throw FileError(place.name, win::errorText(static_cast<unsigned long>(status)));
}

void WinRegistry::deleteKey(RegistryRoot root, const std::string& key)
{
    const Place place = placeOf(root, key);
    // RegDeleteTreeW on the root would empty all of HKEY_CURRENT_USER (or Software\Classes).
    if (place.isRoot)
        throw FileError(place.name, "a root key cannot be deleted");
    // Deletes the key with all its subkeys and values; a key already gone counts as deleted, so
    // deleting twice is no error.
    const LSTATUS status = RegDeleteTreeW(m_base, place.subKey.c_str());
    if (status != ERROR_SUCCESS && !missing(status))
        throw FileError(place.name, win::errorText(static_cast<unsigned long>(status)));
}

std::string WinRegistry::takeRepairNotice()
{
    // Nothing is ever set aside here, so there is never a notice to hand over.
    return {};
}

}  // namespace cm::platform
