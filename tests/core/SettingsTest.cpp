/*
 * Tests for the configuration layer: the product information that names the settings and skin
 * files, loading and saving the option file in a temporary folder, the session-lock switches and
 * line key in its security section, the skin name, the registry first-run marker, and handing a
 * target to an opener. Each test gets a fresh temporary folder from the fixture, so one test never
 * sees another's files. Cases inside a single test overwrite the same option file in turn.
 */
#include "config/Settings.h"

#include <gtest/gtest.h>

#include "platform/PathSeparator.h"
#include "support/NativeFileSystem.h"
#include "support/Fakes.h"
#include "support/MemoryRegistry.h"
#include "support/TempDir.h"

namespace cm::config {
namespace {

using platform::RegistryRoot;
using test::TempDir;

// Each test gets its own temporary folder, a file system acting on the real disk, and the product
// information that every path helper takes.
class SettingsTest : public ::testing::Test {
protected:
    TempDir dir;
    test::NativeFileSystem fs;
    ProductInfo info = FillProductInfo();
};

TEST_F(SettingsTest, ProductInformationNamesTheFilesAndTheCaption)
{
    EXPECT_EQ(info.caption(), "Zelkor Cindermoor");
    EXPECT_EQ(SettingsFilePath(info, dir.path()), dir / "Cindermoor_option.ini");
    EXPECT_EQ(SkinSettingsFilePath(info, dir.path()), dir / "Cindermoor_skinfile.ini");
    EXPECT_EQ(dir.path() + info.helpFile, dir.path() + platform::kPathSeparator + "Help.html");
    EXPECT_TRUE(info.homePage.starts_with("https://"));
    EXPECT_NE(info.supportEmail.find('@'), std::string::npos);
}

TEST_F(SettingsTest, FirstExitWritesTheSettingsFileAsItHasAlwaysLooked)
{
    // With no option file present, loading gives defaults in which both the toolbar and skin
    // switches are on.
    Settings settings = LoadSettings(fs, info, dir.path());
    EXPECT_TRUE(settings.showToolbar);
    EXPECT_TRUE(settings.changeSkin);
    SaveSettings(fs, info, dir.path(), settings);
    // The expected text starts with a blank CRLF line before the section header and uses CRLF
    // throughout; the byte-exact comparison pins that layout.
    EXPECT_EQ(TempDir::readFile(dir / "Cindermoor_option.ini"), "\r\n[option]\r\nShowToolbar=1\r\nChangeSkin=1\r\n");
}

TEST_F(SettingsTest, ValuesAreCarriedThroughAndSecuritySettingsOnlyRead)
{
    // The security section is written by hand here. The later comparison shows that saving keeps
    // its keys and their order, and changes only the one option value.
    dir.writeFile("Cindermoor_option.ini",
                  "[option]\r\nShowToolbar=0\r\nChangeSkin=0\r\n[security]\r\nDefaultPassword=opensesame\r\n"
                  "LineKey=0xA5\r\nLockOnSessionLock=0\r\n");
    Settings settings = LoadSettings(fs, info, dir.path());
    EXPECT_FALSE(settings.lockOnSessionLock);
    EXPECT_FALSE(settings.showToolbar);
    EXPECT_FALSE(settings.changeSkin);
    EXPECT_EQ(settings.defaultPassword, "opensesame");
    EXPECT_EQ(settings.lineKey, 0xA5);

    settings.changeSkin = true;
    SaveSettings(fs, info, dir.path(), settings);
    // Only ChangeSkin differs from the loaded file. No leading blank line appears, because the
    // existing file's layout is kept.
    EXPECT_EQ(TempDir::readFile(dir / "Cindermoor_option.ini"),
              "[option]\r\nShowToolbar=0\r\nChangeSkin=1\r\n[security]\r\nDefaultPassword=opensesame\r\n"
              "LineKey=0xA5\r\nLockOnSessionLock=0\r\n");
}

TEST_F(SettingsTest, LockingAndLoggingOutWithTheSessionAreOnUnlessTheFileSaysZero)
{
    // Each case is a whole option file, paired with the two switch values expected after loading
    // it.
    const struct {
        const char* file;
        bool lock;
        bool logout;
    } cases[] = {
        {"", true, true},
        {"[security]\r\nDefaultPassword=x\r\n", true, true},
        {"[security]\r\nLockOnSessionLock=1\r\n", true, true},
        {"[security]\r\nLockOnSessionLock=0\r\n", false, true},
        {"[security]\r\nLogoutOnSessionLock=0\r\n", true, false},
        {"[security]\r\nLockOnSessionLock=0\r\nLogoutOnSessionLock=1\r\n", false, true},
        {"[option]\r\nLockOnSessionLock=0\r\nLogoutOnSessionLock=0\r\n", true, true},  // another section's
    };
    // Every case rewrites the same file completely, so no value from an earlier case can carry
    // over.
    for (const auto& c : cases) {
        dir.writeFile("Cindermoor_option.ini", c.file);
        const Settings settings = LoadSettings(fs, info, dir.path());
        EXPECT_EQ(settings.lockOnSessionLock, c.lock) << c.file;
        EXPECT_EQ(settings.logoutOnSessionLock, c.logout) << c.file;
    }
}

TEST_F(SettingsTest, UnusableLineKeysFallBackToTheDefault)
{
    // Values above a byte, negative values, non-numeric text, an empty value and the value the
    // comment below explains must each load as store::kDefaultLineKey.
    for (const char* value : {"256", "-1", "0x7F", "key", ""}) {
        // 0x7F would scramble 'u' (0x75) to LF, so "Decrypted" could never be stored.
        dir.writeFile("Cindermoor_option.ini", std::string("[security]\r\nLineKey=") + value + "\r\n");
        EXPECT_EQ(LoadSettings(fs, info, dir.path()).lineKey, store::kDefaultLineKey) << value;
    }
}

TEST_F(SettingsTest, SkinNameDefaultsToOneAndIsSaved)
{
    // With no skin file present, the name is "1".
    EXPECT_EQ(LoadSkinName(fs, info, dir.path()), "1");
    SaveSkinName(fs, info, dir.path(), "MacOS");
    EXPECT_EQ(LoadSkinName(fs, info, dir.path()), "MacOS");
    // The skin file uses the same CRLF layout, with a leading blank line, as the first write of
    // the option file.
    EXPECT_EQ(TempDir::readFile(dir / "Cindermoor_skinfile.ini"), "\r\n[data]\r\nskinfile=MacOS\r\n");
}

TEST_F(SettingsTest, FirstRunIsRecordedOnceAndTheExactWordCounts)
{
    struct Case {
        std::optional<std::string> stored;
        bool firstRun;
    };
    // Only the exact lowercase "false" with nothing after it counts as already run. A missing
    // value, an empty value, a different case and a trailing space each report a first run.
    const Case cases[] = {{std::nullopt, true}, {"", true}, {"False", true}, {"false ", true}, {"false", false}};
    for (const Case& c : cases) {
        // A fresh registry per case, so a marker from an earlier case cannot hide a first run.
        test::MemoryRegistry registry;
        if (c.stored)
            registry.writeString(RegistryRoot::LocalMachine, "Software\\Cindermoor", "FirstRun", *c.stored);
        EXPECT_EQ(CheckFirstRun(registry, info), c.firstRun) << c.stored.value_or("<missing>");
        // This read uses a leading backslash while the write above does not, and both must reach
        // the same key. After any check the stored value is "false", whatever was there before.
        EXPECT_EQ(registry.readString(RegistryRoot::LocalMachine, "\\Software\\Cindermoor", "FirstRun"), "false");
        // A second check against the same registry is never a first run.
        EXPECT_FALSE(CheckFirstRun(registry, info));
    }
    test::MemoryRegistry registry;
    RecordExecutablePath(registry, info, "/opt/cm/cindermoor");
    EXPECT_EQ(registry.readString(RegistryRoot::LocalMachine, "Software\\Cindermoor", "Path"), "/opt/cm/cindermoor");
}

TEST_F(SettingsTest, OpenDocumentHandsTheTargetOver)
{
    test::RecordingOpener opener;
    OpenDocument(opener, "mailto:" + info.supportEmail);
    // The recording opener only collects targets, so this shows the mailto target is passed
    // through unchanged.
    EXPECT_EQ(opener.opened, std::vector<std::string>{"mailto:support@zelkor.com"});
}

}  // namespace
}  // namespace cm::config
