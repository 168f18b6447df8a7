#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/ProductInfo.h"
#include "store/LineScrambler.h"
#include "store/PasswordFile.h"

namespace cm::platform {
class DocumentOpener;
class FileSystem;
class Registry;
}  // namespace cm::platform

namespace cm::config {

/// What the settings file beside the executable holds.
struct Settings {
    bool showToolbar = true;  ///< carried through unchanged
    bool changeSkin = true;  ///< the skin switch

    // Read, never written, so that a fresh settings file looks as it always has.
    std::string defaultPassword = std::string(store::kDefaultPassword);
    std::uint8_t lineKey = store::kDefaultLineKey;
    /// Every listed folder is locked when the screen locks, the machine sleeps or the session ends.
    bool lockOnSessionLock = true;
    /// With the session lock, the tool also logs out: the password is asked again.
    bool logoutOnSessionLock = true;
};

/// The longest default password, in characters, that the first-start banner must show whole.
inline constexpr std::size_t kMaxDefaultPasswordChars = 32;

/// Whether a default password is short enough for the first-start banner: at most
/// kMaxDefaultPasswordChars characters (UTF-8 code points; other bytes count one each).
bool DefaultPasswordFitsBanner(std::string_view password);

/// ProductCode + "_option.ini" and ProductCode + "_skinfile.ini" in the executable folder.
std::string SettingsFilePath(const ProductInfo& info, const std::string& exeDir);
std::string SkinSettingsFilePath(const ProductInfo& info, const std::string& exeDir);

/// Reads the settings file; missing entries give their defaults. A line key outside one byte,
/// or one that would let a stored text break its line, gives the default key.
Settings LoadSettings(platform::FileSystem& fs, const ProductInfo& info, const std::string& exeDir);
/// Writes "ShowToolbar", then "ChangeSkin".
void SaveSettings(platform::FileSystem& fs, const ProductInfo& info, const std::string& exeDir,
                  const Settings& settings);

/// The current skin name; "1" without the file.
std::string LoadSkinName(platform::FileSystem& fs, const ProductInfo& info, const std::string& exeDir);
void SaveSkinName(platform::FileSystem& fs, const ProductInfo& info, const std::string& exeDir,
                  const std::string& name);

/// The registry key of the product under HKEY_LOCAL_MACHINE.
std::string ProductRegistryKey(const ProductInfo& info);

/// True on the first run: "FirstRun" was not exactly "false", and now is.
bool CheckFirstRun(platform::Registry& registry, const ProductInfo& info);
/// Records where the executable is ("Path").
void RecordExecutablePath(platform::Registry& registry, const ProductInfo& info, const std::string& exePath);

/// Opens a web address, "mailto:" address or file with the desktop's default program.
void OpenDocument(platform::DocumentOpener& opener, const std::string& target);

}  // namespace cm::config
