#include "config/Settings.h"

#include "config/IniFiles32.h"
#include "platform/DocumentOpener.h"
#include "platform/Registry.h"

namespace cm::config {

namespace {

constexpr const char* kOption = "option";
constexpr const char* kSecurity = "security";
constexpr const char* kData = "data";

}  // namespace

std::string SettingsFilePath(const ProductInfo& info, const std::string& exeDir)
{
    return exeDir + info.productCode + "_option.ini";
}

std::string SkinSettingsFilePath(const ProductInfo& info, const std::string& exeDir)
{
    return exeDir + info.productCode + "_skinfile.ini";
}

bool DefaultPasswordFitsBanner(std::string_view password)
{
    std::size_t characters = 0;
    for (const char byte : password)
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    return characters <= kMaxDefaultPasswordChars;
}

Settings LoadSettings(platform::FileSystem& fs, const ProductInfo& info, const std::string& exeDir)
{
    const TIniFile32 ini(fs, SettingsFilePath(info, exeDir));
    Settings settings;
    settings.showToolbar = ini.ReadBool(kOption, "ShowToolbar", true);
    settings.changeSkin = ini.ReadBool(kOption, "ChangeSkin", true);
    settings.defaultPassword = ini.ReadString(kSecurity, "DefaultPassword", settings.defaultPassword);
    settings.lockOnSessionLock = ini.ReadBool(kSecurity, "LockOnSessionLock", settings.lockOnSessionLock);
    settings.logoutOnSessionLock = ini.ReadBool(kSecurity, "LogoutOnSessionLock", settings.logoutOnSessionLock);

    const std::int32_t key = ini.ReadInteger(kSecurity, "LineKey", store::kDefaultLineKey);
    // The key must leave at least the tool's own words storable; a key that scrambles plain
    // ASCII letters or digits into line breaks would make every data file unreadable.
    if (key >= 0 && key <= 0xFF) {
        const auto candidate = static_cast<std::uint8_t>(key);
        if (store::checkStorable("0123456789 AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz/._-:$=,", candidate)
            == store::TextProblem::None)
            settings.lineKey = candidate;
    }
    return settings;
}

void SaveSettings(platform::FileSystem& fs, const ProductInfo& info, const std::string& exeDir,
                  const Settings& settings)
{
    TIniFile32 ini(fs, SettingsFilePath(info, exeDir));
    ini.WriteBool(kOption, "ShowToolbar", settings.showToolbar);
    ini.WriteBool(kOption, "ChangeSkin", settings.changeSkin);
}

std::string LoadSkinName(platform::FileSystem& fs, const ProductInfo& info, const std::string& exeDir)
{
    return TIniFile32(fs, SkinSettingsFilePath(info, exeDir)).ReadString(kData, "skinfile", "1");
}

void SaveSkinName(platform::FileSystem& fs, const ProductInfo& info, const std::string& exeDir, const std::string& name)
{
    TIniFile32 ini(fs, SkinSettingsFilePath(info, exeDir));
    ini.WriteString(kData, "skinfile", name);
}

std::string ProductRegistryKey(const ProductInfo& info)
{
    return "\\Software\\" + info.productCode;
}

bool CheckFirstRun(platform::Registry& registry, const ProductInfo& info)
{
    const auto root = platform::RegistryRoot::LocalMachine;
    const std::string key = ProductRegistryKey(info);
    registry.createKey(root, key);
    if (registry.readString(root, key, "FirstRun") == "false")
        return false;
    registry.writeString(root, key, "FirstRun", "false");
    return true;
}

void RecordExecutablePath(platform::Registry& registry, const ProductInfo& info, const std::string& exePath)
{
    registry.writeString(platform::RegistryRoot::LocalMachine, ProductRegistryKey(info), "Path", exePath);
}

void OpenDocument(platform::DocumentOpener& opener, const std::string& target)
{
    opener.openDocument(target);
}

}  // namespace cm::config
