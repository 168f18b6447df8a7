/*
 * Tests for RunStartup. It takes a parsed command line and a bundle of services (file system,
 * registry, clock, prompts, executable path and folder, a runtime folder for the instance mutex,
 * and file-manager homes) and returns a StartupResult naming the kind of run. The tests follow
 * what a start writes: file-manager menu entries and registry verbs on every start, then the
 * first-run and path markers and the default password file, while the option file waits for exit.
 * They also cover how the run kind depends on the arguments and on another instance holding the
 * mutex, and how folder arguments are normalised before use or hand-off. Further cases cover the
 * uninstall mode and its retry delay, and how damaged or unusual registry files are reported once.
 */
#include "app/Startup.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/HandOff.h"
#include "app/ShellVerbs.h"
#include "platform/PathSeparator.h"
#ifndef _WIN32
#include "platform/linux/RegFileRegistry.h"
#endif
#include "store/DataPaths.h"
#include "store/PasswordFile.h"
#include "support/Fakes.h"
#include "support/MemoryRegistry.h"
#include "support/StoreFixture.h"

namespace cm::app {
namespace {

using platform::RegistryRoot;

// All starts in a test share one set of services, so registry and file state carry from one start
// to the next.
class StartupTest : public test::StoreFixture {
protected:
    // Each call parses the given words afresh but reuses the same services, so a later call sees
    // what an earlier one wrote.
    StartupResult start(std::vector<std::string> argv) { return RunStartup(services, CommandLine::parse(argv)); }

    test::TempDir runtime;
    test::MemoryRegistry registry;
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    // The executable sits in exeDir() and the mutex is created in the runtime folder. The
    // file-manager homes stay empty until a test fills them.
    StartupServices services{fs, registry, clock, prompts, exeDir() + "cindermoor", exeDir(), runtime.path(), {}};
};

TEST_F(StartupTest, FileManagerEntriesComeWithEveryStartAndGoWithUninstall)
{
    test::TempDir home;
    // path() ends with a separator, so the data folder's relative part is appended directly.
    const std::string data = home.path() + ".local/share";
    services.fileManagers
        = {home.path().substr(0, home.path().size() - 1), data, home.path() + ".config", {home.path() + "etc/xdg"}};
    // One expected file per menu location; Thunar's uca.xml is shared with other actions and is
    // checked on its own at the end.
    const std::vector<std::string> files = {
        data + "/nautilus/scripts/Add to security List",     data + "/nautilus/scripts/Cindermoor",
        data + "/nautilus/scripts/Decrypt Folder",           home.path() + ".config/caja/scripts/Cindermoor",
        data + "/kio/servicemenus/cindermoor.desktop",       data + "/kservices5/ServiceMenus/cindermoor.desktop",
        data + "/nemo/actions/cindermoor-JiaMi.nemo_action", home.path() + ".config/Thunar/uca.xml",
    };
    start({});
    for (const std::string& file : files)
        EXPECT_TRUE(fs.fileExists(file)) << file;
    // The script must contain this copy's executable path, so that the menu launches it.
    EXPECT_NE(test::TempDir::readFile(data + "/nautilus/scripts/Cindermoor").find(exeDir() + "cindermoor"),
              std::string::npos);

    prompts.answers = {"wrong"};
    // The scripted prompt answers with a wrong password, yet the entries are still expected to
    // disappear.
    start({"Uninstall"});  // the entries go even when the password is refused
    for (const std::string& file : files) {
        // uca.xml is skipped here because the final check covers it.
        if (!file.ends_with("uca.xml")) {
            EXPECT_FALSE(fs.fileExists(file)) << file;
        }
    }
    // The file held only this program's actions, so it is removed rather than left behind empty.
    EXPECT_FALSE(fs.fileExists(home.path() + ".config/Thunar/uca.xml")) << "it held only our actions";
}

TEST_F(StartupTest, FirstNormalRunPreparesEverything)
{
    const StartupResult result = start({});
    EXPECT_EQ(result.kind, RunKind::Normal);
    EXPECT_TRUE(result.firstRun);
    EXPECT_TRUE(result.firstShow);
    // alreadyExists is false because no other holder of the mutex exists in this test.
    EXPECT_FALSE(result.mutex->alreadyExists());
    // Comparing with VerbCommand keeps this check in step with the command format tested in
    // ShellVerbsTest.
    EXPECT_EQ(registry.readString(RegistryRoot::ClassesRoot, "Directory\\shell\\Decrypt Folder\\command", ""),
              VerbCommand(exeDir() + "cindermoor", kVerbUnlock));
    EXPECT_EQ(registry.readString(RegistryRoot::LocalMachine, "Software\\Cindermoor", "FirstRun"), "false");
    EXPECT_EQ(registry.readString(RegistryRoot::LocalMachine, "Software\\Cindermoor", "Path"), exeDir() + "cindermoor");
    // A first start leaves a user password file that accepts the fixture's password.
    EXPECT_TRUE(store::CheckPassword(ctx, userFile(), "tavrin"));
    EXPECT_FALSE(fs.fileExists(exeDir() + "Cindermoor_option.ini")) << "settings are written at exit only";
}

// A default password that the first-start banner cannot show whole would lock a new user out:
// refused before the registry, the password file or anything else is written.
TEST_F(StartupTest, DefaultPasswordTheBannerCannotShowIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        std::string password;
        bool drawnWhole;  // what the windows' banner answers
        bool refused;
    };
    // A password exactly at the character limit.
    const std::string longest(config::kMaxDefaultPasswordChars, 'W');
    std::string accented;
    // With kMaxDefaultPasswordChars at N, this string has N characters but 2N bytes, and it must
    // still be accepted.
    for (std::size_t i = 0; i < config::kMaxDefaultPasswordChars; ++i)
        accented += "\xC3\xA9";  // characters are counted, not bytes
    const Case cases[] = {
        {"the longest allowed", longest, true, false},
        {"as many two-byte characters", accented, true, false},
        {"one character too many", longest + "W", true, true},
        {"too wide for the banner as drawn", "quartz", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir fresh;
        // Each case gets its own folder, Image folder, option file and registry, so a refused case
        // cannot leave state that another case reads.
        fresh.makeDir("Image");
        fresh.writeFile("Cindermoor_option.ini", "[security]\r\nDefaultPassword=" + c.password + "\r\n");
        test::MemoryRegistry freshRegistry;
        StartupServices freshServices{fs,           freshRegistry,  clock, prompts, fresh.path() + "cindermoor",
                                      fresh.path(), runtime.path(), {}};
        // The banner check is a callback whose answer each case chooses. It also asserts that the
        // password it receives is the one read from the option file.
        freshServices.bannerShowsWhole = [&](const std::string& password) {
            EXPECT_EQ(password, c.password);
            return c.drawnWhole;
        };
        const std::string userFile = store::UserFilePath(fresh.path());
        if (c.refused) {
            // Refusal surfaces as store::StoreError. The checks after it confirm that neither the
            // user file, the first-run marker nor the verbs exist.
            EXPECT_THROW(RunStartup(freshServices, CommandLine::parse({})), store::StoreError);
            EXPECT_FALSE(fs.fileExists(userFile));
            EXPECT_FALSE(freshRegistry.readString(RegistryRoot::LocalMachine, "Software\\Cindermoor", "FirstRun"));
            EXPECT_FALSE(
                freshRegistry.readString(RegistryRoot::ClassesRoot, "Directory\\shell\\Decrypt Folder\\command", ""));
        } else {
            RunStartup(freshServices, CommandLine::parse({}));
            EXPECT_TRUE(store::CheckPassword(ctx, userFile, c.password));
        }
    }
}

TEST_F(StartupTest, LaterRunsAreNotFirstAndTheSkinSwitchIsForcedOn)
{
    // "False" with a capital letter does not count, so the first start is still a first run and
    // rewrites the marker to lowercase; the second start is then not a first run.
    registry.writeString(RegistryRoot::LocalMachine, "Software\\Cindermoor", "FirstRun", "False");
    dir.writeFile("Cindermoor_option.ini", "[option]\r\nChangeSkin=0\r\nShowToolbar=0\r\n");
    EXPECT_TRUE(start({}).firstRun) << "\"False\" is not \"false\"";
    const StartupResult later = start({});
    EXPECT_FALSE(later.firstRun);
    // ChangeSkin=0 in the file is turned back on at startup, while ShowToolbar=0 is kept.
    EXPECT_TRUE(later.settings.changeSkin);
    EXPECT_FALSE(later.settings.showToolbar);
}

TEST_F(StartupTest, DecidesTheRunByArgumentsAndInstance)
{
    struct Case {
        std::vector<std::string> argv;
        bool otherInstance;
        RunKind kind;
        bool request;
    };
    const std::string folder = dir.makeDir("Photos");
    // With another instance present, a plain start ends as a hand-off, and only AppectList leaves
    // a request. Lock, unlock and Rescue still run here in command-line mode, and an unknown verb
    // hands off with no request. Lowercase "uninstall" is just a normal start.
    const Case cases[] = {
        {{}, false, RunKind::Normal, false},
        {{folder, "AppectList"}, false, RunKind::Normal, false},  // a first instance adds it itself
        {{folder, "JiaMi"}, false, RunKind::CommandLine, false},
        {{folder, "Whatever"}, false, RunKind::CommandLine, false},
        {{"uninstall"}, false, RunKind::Normal, false},
        {{}, true, RunKind::HandOffEnded, false},
        {{"uninstall"}, true, RunKind::HandOffEnded, false},
        {{folder, "AppectList"}, true, RunKind::HandOffEnded, true},
        {{folder, "JieMi"}, true, RunKind::CommandLine, false},
        {{folder, "Rescue"}, false, RunKind::CommandLine, false},
        {{folder, "Rescue"}, true, RunKind::CommandLine, false},  // searches beside the running one
        {{folder, "Whatever"}, true, RunKind::HandOffEnded, false},
    };
    for (const Case& c : cases) {
        const std::string name = ::testing::PrintToString(c.argv) + (c.otherInstance ? " second" : " first");
        std::unique_ptr<platform::InstanceMutex> other;
        // Creating the mutex under the same name in the same runtime folder makes the start see
        // another instance. It is released when `other` leaves scope at the end of the iteration.
        if (c.otherInstance)
            other = platform::createInstanceMutex(runtime.path(), std::string(kInstanceMutexName));
        const StartupResult result = start(c.argv);
        EXPECT_EQ(result.kind, c.kind) << name;
        // Taking the request consumes it. Otherwise the AppectList case would leave a request
        // behind, and the next case, which expects none, would fail.
        const auto request = TakeHandOffRequest(fs, exeDir());
        EXPECT_EQ(request.has_value(), c.request) << name;
        if (request) {
            EXPECT_EQ(request->verb, "AppectList");
            EXPECT_EQ(request->folder, folder);
        }
        EXPECT_TRUE(registry.hasKey(RegistryRoot::ClassesRoot, "Directory\\shell\\Cindermoor"))
            << name << ": the entries are written by every start";
    }
}

TEST_F(StartupTest, FolderArgumentsBecomeAbsoluteAndCleanBeforeTheyAreUsedOrHandedOver)
{
    // The second start's working folder differs from the executable folder, so relative arguments
    // must be resolved against it before being handed over.
    services.workingFolder = dir.makeDir("a");  // the working folder of the second start
    const std::string work = services.workingFolder + platform::kPathSeparator;
    struct Case {
        std::string argument;
        std::string expected;
    };
    // Traces with work ending in "a/": "./a/../Secret" goes a/, back up, then Secret under work,
    // and "..//a/./Secret//" climbs to the parent and comes back through a. "Secret.." is a plain
    // name, not a parent step, and an empty argument stays empty.
    const Case cases[] = {
        {"papers", work + "papers"},
        {"Secret/", work + "Secret"},
        {"./a/../Secret", work + "Secret"},
        {"..//a/./Secret//", work + "Secret"},
        {"Secret..", work + "Secret.."},
        {work + "Docs", work + "Docs"},
        {"", ""},
    };
    // Held for the whole test, so every AppectList start is a second instance and hands off.
    const auto other = platform::createInstanceMutex(runtime.path(), std::string(kInstanceMutexName));
    for (const Case& c : cases) {
        const StartupResult added = start({c.argument, "AppectList"});
        EXPECT_EQ(added.kind, RunKind::HandOffEnded) << c.argument;
        const auto request = TakeHandOffRequest(fs, exeDir());
        ASSERT_TRUE(request.has_value()) << c.argument;
        EXPECT_EQ(request->folder, c.expected) << c.argument << ": the running instance has another working folder";

        for (const char* verb : {"JiaMi", "JieMi", "Rescue"}) {
            // Command-line verbs run in this process even when another instance exists. Their
            // folder is normalised in the same way, and "-nosplash" is dropped from the arguments.
            const StartupResult result = start({c.argument, verb, "-nosplash"});
            EXPECT_EQ(result.kind, RunKind::CommandLine) << c.argument;
            EXPECT_EQ(result.commandLine.arguments, (std::vector<std::string>{c.expected, verb})) << c.argument;
        }
    }
}

TEST_F(StartupTest, UninstallRunsItsModeAndEndsWithZeroOnlyWhenWhole)
{
    // A wrong password makes uninstall end with status 1 and keep the data folder.
    prompts.answers = {"wrong"};
    StartupResult result = start({"Uninstall"});
    EXPECT_EQ(result.kind, RunKind::Uninstall);
    EXPECT_EQ(result.exitCode, 1) << "a refused password unlocked nothing: an uninstaller must stop";
    EXPECT_TRUE(fs.directoryExists(store::DataDirectory(exeDir())));

    prompts.answers = {"tavrin"};
    result = start({"Uninstall"});
    // The fake clock has not moved, so even the correct password is not acted on.
    EXPECT_EQ(result.exitCode, 1) << "a second try within 30 s is not run";
    EXPECT_TRUE(fs.directoryExists(store::DataDirectory(exeDir())));

    // Moving the fake clock one minute on takes it past the retry delay.
    clock.now.minute += 1;  // 60 s later
    prompts.answers = {"tavrin"};
    result = start({"Uninstall"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(registry.hasKey(RegistryRoot::ClassesRoot, "Directory\\shell\\Cindermoor"));
    EXPECT_FALSE(result.mutex) << "the uninstall mode takes no part in the instance check";
    EXPECT_FALSE(fs.directoryExists(store::DataDirectory(exeDir())));
}

// Every step reads the registry again; a file that fails them all is still told once.
TEST_F(StartupTest, BrokenRegistryIsReportedOnceAndStartupGoesOn)
{
    // Every registry access on this registry fails. The start must still be a normal run and still
    // write the user file.
    registry.broken = true;
    const StartupResult result = start({});
    EXPECT_EQ(result.kind, RunKind::Normal);
    EXPECT_EQ(prompts.errors, std::vector<std::string>{"registry file is damaged at line 3: registry.reg"});
    EXPECT_TRUE(fs.fileExists(userFile()));
}

#ifndef _WIN32
// A pipe in place of the registry file: one box before the password window, then the start goes
// on as with no registry file, and the pipe stays where it is.
TEST_F(StartupTest, APipeForTheRegistryFileIsToldOnceAndStartupGoesOnWithoutIt)
{
    test::TempDir home;
    const std::string pipe = home / "registry.reg";
    // Opening a FIFO for reading blocks until a writer appears, so the test would hang if the
    // start tried to read the pipe as the registry file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const FileManagerHome fileManagers{home.path() + "home", home.path() + "data", home.path() + "config", {}};

    // A second start checks that the first did not replace the pipe with a regular file.
    for (const char* run : {"first start", "second start"}) {
        // A fresh registry object per start, so nothing cached by the first start is reused.
        platform::RegFileRegistry fileRegistry(pipe);
        StartupServices withPipe{
            fs, fileRegistry, clock, prompts, services.exePath, services.exeDir, services.mutexFolder, fileManagers};
        prompts.errors.clear();
        const StartupResult result = RunStartup(withPipe, CommandLine::parse({}));
        EXPECT_EQ(result.kind, RunKind::Normal) << run;
        ASSERT_EQ(prompts.errors.size(), 1u) << run;
        EXPECT_NE(prompts.errors[0].find("not a regular file"), std::string::npos) << prompts.errors[0];
        EXPECT_NE(prompts.errors[0].find(pipe), std::string::npos) << prompts.errors[0];
        EXPECT_TRUE(prompts.messages.empty()) << run << ": no repair of a file never read";
        struct stat info {};
        ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << run << ": the pipe is left alone";
        EXPECT_TRUE(fs.fileExists(home.path() + "config/Thunar/uca.xml")) << run << ": the menu entries still come";
        EXPECT_TRUE(fs.fileExists(userFile())) << run;
    }
}
#endif

TEST_F(StartupTest, MissingImageFolderEndsStartupWithAFileError)
{
    test::TempDir bare;
    // An executable folder without an Image folder makes the start throw platform::FileError.
    services.exeDir = bare.path();
    EXPECT_THROW(start({}), platform::FileError);
}

}  // namespace
}  // namespace cm::app

#include "app/ToolFolders.h"

namespace cm::app {
namespace {

TEST(ToolFolders, PortableCopyKeepsEverythingBesideItsExecutable)
{
    test::TempDir install, user;
    test::NativeFileSystem fs;
    // In portable mode both folders are the install folder, and the per-user folder is not
    // created.
    const ToolFolders portable = ChooseToolFolders(fs, install.path(), true, user / "Cindermoor");
    EXPECT_EQ(portable.resources, install.path());
    EXPECT_EQ(portable.data, install.path());
    EXPECT_FALSE(fs.directoryExists(user / "Cindermoor"));

    const std::string sep(1, platform::kPathSeparator);
    // The per-user path is built with the platform separator so it matches on either platform.
    const std::string perUser = user / ("share" + sep + "Cindermoor");
    const ToolFolders installed = ChooseToolFolders(fs, install.path(), false, perUser);
    EXPECT_EQ(installed.resources, install.path()) << "skins and help are read from the install";
    // The data folder comes back with a trailing separator, while resources keep install.path() as
    // given.
    EXPECT_EQ(installed.data, perUser + sep);
    EXPECT_TRUE(fs.directoryExists(perUser + sep + "Image")) << "the per-user folder gets its Image folder";
}

}  // namespace
}  // namespace cm::app
