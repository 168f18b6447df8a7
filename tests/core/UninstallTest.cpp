/*
 * Exercises RunUninstallMode against the store fixture's file system, an in-memory registry, a
 * fake clock and scripted prompts. Each test locks folders through the store functions, saves the
 * list file, scripts the typed password, runs the uninstall, and checks the outcome, the prompts
 * and messages, the folders on disk, the data directories and the registry. The re-entry stamp
 * written to the registry counts milliseconds from the start of the hour. A refused run writes it
 * too, so tests that run the uninstall more than once move clock.now.minute forward first, keeping
 * each run outside the 30-second guard.
 */
#include "app/Uninstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/ShellVerbs.h"
#include "store/DataPaths.h"
#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/PasswordFile.h"
#include "support/Fakes.h"
#include "support/MemoryRegistry.h"
#include "support/StoreFixture.h"

namespace cm::app {
namespace {

using platform::RegistryRoot;

// The members that services refers to (registry, clock, prompts) are declared before it, so they
// are constructed before it takes them.
class UninstallTest : public test::StoreFixture {
protected:
    // Each call runs the whole uninstall with whatever services holds at that moment, so a test
    // can change exeDir or settings between calls.
    UninstallOutcome run() { return RunUninstallMode(services); }

    // Gives nullopt when no stamp has been written, and otherwise the raw stored text.
    std::optional<std::string> stamp() const
    {
        return registry.readString(RegistryRoot::CurrentUser, std::string(kUninstallStampKey),
                                   std::string(kUninstallStampValue));
    }
    // Writes the text as it is, including non-numbers, so the guard's parsing can be tested.
    void setStamp(const std::string& value)
    {
        registry.writeString(RegistryRoot::CurrentUser, std::string(kUninstallStampKey),
                             std::string(kUninstallStampValue), value);
    }

    // A folder locked by renaming, one disguised, one open; the list file saved.
    void lockSomeFolders()
    {
        store::DirList list;
        for (const char* name : {"Renamed", "Disguised", "Open"})
            store::AddDir(ctx, list, dir.makeDir(name), store::kStateDecrypted, "");
        // The second row's sub-item 1 holds the name it is disguised under, here set after AddDir
        // was given an empty one.
        list[1].setSubItem(1, "Fonts");
        // Rows 0 and 1 are locked without the rename option, and row 2 stays open. Row 0, with no
        // disguise, ends up as "Renamed..".
        store::LockDir(ctx, list, 0, false);
        store::LockDir(ctx, list, 1, false);
        // The uninstall finds the locked folders only through this saved list file.
        store::SaveDirList(ctx, list, itemFile());
    }

    test::MemoryRegistry registry;
    test::FakeClock clock;
    test::ScriptedPrompts prompts;
    UninstallServices services{fs, registry, clock, prompts, exeDir(), config::Settings{}};
};

TEST_F(UninstallTest, RightPasswordRestoresRenamedFoldersAndDissolvesTheDataDirectory)
{
    // Registers the shell entries so that their removal can be checked afterwards.
    RegisterVerbs(registry, "/opt/cm/cindermoor");
    lockSomeFolders();
    prompts.answers = {"tavrin"};

    EXPECT_EQ(run(), UninstallOutcome::Done);
    EXPECT_EQ(prompts.askedPasswords, std::vector<std::string>{"input password|" + std::string(kUninstallPrompt)});
    // A password asked through the plain prompt would be recorded in asked, not in askedPasswords.
    EXPECT_TRUE(prompts.asked.empty()) << "the password is never asked in a box that shows it";
    EXPECT_EQ(prompts.messages, std::vector<std::string>{std::string(kUninstallDone)});
    EXPECT_TRUE(fs.directoryExists(dir / "Renamed"));
    EXPECT_FALSE(fs.directoryExists(dir / "Renamed.."));
    EXPECT_FALSE(fs.folderAccess(dir / "Renamed").withdrawn) << "its access comes back with its name";
    EXPECT_FALSE(fs.folderAccess(dir / "Renamed").marked);
    EXPECT_FALSE(fs.folderAccess(dir / "Disguised").withdrawn) << "disguises are undone as well";
    EXPECT_FALSE(fs.fileExists(dir / "Disguised/desktop.ini"));
    EXPECT_TRUE(fs.directoryExists(dir / "Open"));
    // Both the data directory and its plain-named form are gone, because they held nothing but the
    // list and password files.
    EXPECT_FALSE(fs.directoryExists(store::DataDirectory(exeDir())));
    EXPECT_FALSE(fs.directoryExists(store::PlainDataDirectory(exeDir())));
    EXPECT_TRUE(fs.directoryExists(dir / "Image"));
    EXPECT_FALSE(registry.hasKey(RegistryRoot::ClassesRoot, "Directory\\shell\\Cindermoor"));
    // The fake clock stands at minute 15, second 30, millisecond 250 of the hour: 15*60000 +
    // 30*1000 + 250 = 930250.
    EXPECT_EQ(stamp(), std::to_string(15 * 60000 + 30 * 1000 + 250));
}

TEST_F(UninstallTest, UndoesBothKindsOfLockWithAndWithoutTheRenameOption)
{
    // Both lock styles are tried, and each round uses a fresh TempDir, so the rounds share only
    // the fixture's data directory.
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "renamed to the disguise" : "disguised in place");
        test::TempDir folders;
        store::DirList list;
        ASSERT_TRUE(store::AddDir(ctx, list, folders.makeDir("A"), store::kStateDecrypted, ""));
        ASSERT_TRUE(store::AddDir(ctx, list, folders.makeDir("B"), store::kStateDecrypted, "Control Panel"));
        // A file inside and an unusual mode 0751 must both come through locking and unlocking
        // unchanged.
        folders.writeFile("B/keep.txt", "kept");
        ::chmod((folders / "B").c_str(), 0751);
        ASSERT_TRUE(store::LockDir(ctx, list, 0, rename));
        ASSERT_TRUE(store::LockDir(ctx, list, 1, rename));
        store::SaveDirList(ctx, list, itemFile());
        prompts.answers = {"tavrin"};
        // A minute later than the previous round, so the 30-second re-entry guard does not
        // throttle this run.
        clock.now.minute += 1;

        EXPECT_EQ(run(), UninstallOutcome::Done);
        for (const char* name : {"A", "B"}) {
            EXPECT_TRUE(fs.directoryExists(folders / name)) << name;
            EXPECT_FALSE(fs.folderAccess(folders / name).withdrawn) << name;
        }
        // With the rename option, B was renamed to its disguise; after the undo, nothing is left
        // under that name.
        EXPECT_FALSE(fs.directoryExists(folders / "Control Panel"));
        EXPECT_FALSE(fs.fileExists(folders / "B/desktop.ini"));
        EXPECT_EQ(test::TempDir::readFile(folders / "B/keep.txt"), "kept");
        struct stat info {};
        ASSERT_EQ(::stat((folders / "B").c_str(), &info), 0);
        // All mode bits are compared, special bits included, so the exact 0751 must come back.
        EXPECT_EQ(info.st_mode & 07777, 0751u);
        // The uninstall that just ran dissolved the data directory; recreating it lets the next
        // round's SaveDirList write its list.
        dir.makeDir("Image/Sub..");  // for the next round's list
    }
}

TEST_F(UninstallTest, AFolderThatStaysLockedKeepsTheListAndThePasswordAndIsNamed)
{
    store::DirList list;
    ASSERT_TRUE(store::AddDir(ctx, list, dir.makeDir("Taken"), store::kStateDecrypted, ""));
    ASSERT_TRUE(store::AddDir(ctx, list, dir.makeDir("Busy"), store::kStateDecrypted, ""));
    ASSERT_TRUE(store::AddDir(ctx, list, dir.makeDir("Free"), store::kStateDecrypted, ""));
    for (std::size_t row = 0; row < 3; ++row)
        ASSERT_TRUE(store::LockDir(ctx, list, row, false));
    store::SaveDirList(ctx, list, itemFile());
    // With a folder already at the plain name, "Taken.." cannot be renamed back.
    dir.makeDir("Taken");  // the plain name is taken: it cannot come back
    ::chmod((dir / "Busy..").c_str(), 0700);
    // The file is held open inside Busy.., whose mode is then set to 0. The message below expects
    // Busy to be reported as in use by this very test process, with its pid.
    const int held = ::open((dir / "Busy../x").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);  // in use
    ASSERT_GE(held, 0);
    ::chmod((dir / "Busy..").c_str(), 0);
    prompts.answers = {"tavrin"};

    // One folder unlocked and two kept locked gives Incomplete, not Done.
    EXPECT_EQ(run(), UninstallOutcome::Incomplete);
    ::close(held);
    ASSERT_EQ(prompts.messages.size(), 1u);
    const std::string& text = prompts.messages[0];
    // The message starts with kUninstallIncomplete, and each folder left locked follows after a
    // "\r".
    EXPECT_EQ(text.rfind(std::string(kUninstallIncomplete), 0), 0u) << text;
    EXPECT_NE(text.find("\r" + (dir / "Taken")), std::string::npos) << text;
    EXPECT_NE(text.find("\r" + (dir / "Busy") + "  (in use by core_tests, pid " + std::to_string(::getpid())),
              std::string::npos)
        << text;
    // The folder that did unlock is not named among those left locked.
    EXPECT_EQ(text.find("Free"), std::string::npos) << text;
    // The list and password files both stay, so the folders still locked remain listed and can be
    // opened with the password.
    EXPECT_TRUE(fs.fileExists(itemFile())) << "the list still names the locked folders";
    EXPECT_TRUE(fs.fileExists(userFile()));
    EXPECT_TRUE(fs.directoryExists(dir / "Free"));
    store::DirList stored;
    store::LoadDirList(ctx, stored, itemFile(), store::kSubItemCount);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].stateWord(), store::kStateEncrypted);
    EXPECT_EQ(stored[1].stateWord(), store::kStateEncrypted);
    EXPECT_EQ(stored[2].stateWord(), store::kStateDecrypted) << "the unlocked one is saved open";
}

TEST_F(UninstallTest, OtherFilesKeepTheDataDirectoryUnderItsPlainName)
{
    lockSomeFolders();
    // A user's own file in the data directory "Image/Sub.." keeps it from being removed. It is
    // then found under the plain name "Image/Sub", without the list or password file.
    dir.writeFile("Image/Sub../notes.txt", "mine");
    prompts.answers = {"tavrin"};
    EXPECT_EQ(run(), UninstallOutcome::Done);
    EXPECT_EQ(test::TempDir::readFile(dir / "Image/Sub/notes.txt"), "mine");
    EXPECT_FALSE(fs.fileExists(dir / "Image/Sub/Item.fli"));
    EXPECT_FALSE(fs.fileExists(dir / "Image/Sub/User.1V1"));
}

TEST_F(UninstallTest, WrongOrCancelledPasswordChangesNoFolder)
{
    // An empty answer, a change of case and a trailing space are all refused, so the password must
    // match exactly.
    for (const char* typed : {"", "Tavrin", "tavrin "}) {
        lockSomeFolders();
        prompts.answers = {typed};
        prompts.messages.clear();
        clock.now.minute += 1;  // keep clear of the re-entry guard
        EXPECT_EQ(run(), UninstallOutcome::Refused) << typed;
        EXPECT_EQ(prompts.messages, std::vector<std::string>{std::string(kUninstallRefused)});
        EXPECT_TRUE(fs.directoryExists(dir / "Renamed.."));
        EXPECT_TRUE(fs.fileExists(itemFile()));
        // A refused run still writes the stamp. For example, at minute 16 it is 16*60000 + 30*1000
        // + 250 = 990250.
        EXPECT_EQ(stamp(), std::to_string(clock.now.minute * 60000 + 30 * 1000 + 250));
    }
}

TEST_F(UninstallTest, ReentryGuardComparesWithinTheHour)
{
    struct Case {
        std::string stored;
        platform::LocalTime now;
        bool throttled;
    };
    // Time fields run hour, minute, second, millisecond. Only the place within the hour counts:
    // 15:10 against 15:30 is 20 s, less than 30, so the run is throttled, while exactly 30 s is
    // not. A stamp at 59:50 against 00:05 is not throttled. "900000abc" would equal 15:00 if its
    // digits were read alone, yet it is not throttled, so trailing text makes the stamp count as
    // absent.
    const Case cases[] = {
        {"", {10, 15, 30, 0}, false},
        {std::to_string(15 * 60000 + 10 * 1000), {10, 15, 30, 0}, true},  // 20 s later
        {std::to_string(15 * 60000 + 10 * 1000), {11, 15, 20, 0}, true},  // an hour later: same stamp
        {std::to_string(15 * 60000), {10, 15, 30, 0}, false},  // exactly 30 s
        {std::to_string(59 * 60000 + 50 * 1000), {11, 0, 5, 0}, false},  // across the hour turn
        {"not a number", {10, 15, 30, 0}, false},
        {"900000abc", {10, 15, 0, 0}, false},
    };
    for (const Case& c : cases) {
        setStamp(c.stored);
        clock.now = c.now;
        prompts.askedPasswords.clear();
        // A wrong answer is scripted, so an unthrottled run ends as Refused and never as Done.
        prompts.answers = {"wrong"};
        const auto outcome = run();
        EXPECT_EQ(outcome == UninstallOutcome::Throttled, c.throttled) << c.stored;
        // A throttled run ends before asking for the password.
        EXPECT_EQ(prompts.askedPasswords.empty(), c.throttled) << c.stored;
        if (c.throttled) {
            EXPECT_EQ(stamp(), c.stored) << "a throttled run leaves the stamp";
        }
    }
}

// The first run is right with "tavrin". The second points exeDir at a folder holding only an empty
// Image folder, where the settings' defaultPassword is the one accepted.
TEST_F(UninstallTest, MissingPasswordFileMakesTheDefaultPasswordRight)
{
    prompts.answers = {"tavrin"};
    EXPECT_EQ(run(), UninstallOutcome::Done);

    test::TempDir other;
    other.makeDir("Image");
    services.exeDir = other.path();
    services.settings.defaultPassword = "from-settings";
    // Two minutes later, clear of the stamp the first run wrote.
    clock.now.minute += 2;
    prompts.answers = {"from-settings"};
    EXPECT_EQ(run(), UninstallOutcome::Done);
}

}  // namespace
}  // namespace cm::app
