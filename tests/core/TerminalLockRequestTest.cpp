/*
 * Tests for RunLockRequestOnTerminal, which handles a lock or unlock verb from the command line in
 * a terminal. It asks for the login password up to four times, then locks or unlocks the named
 * folder through a ListOwner that keeps the folder list file. It returns status 0 or 1 and shows a
 * message saying why whenever it fails. The fixture writes the user password file first, feeds
 * typed answers through scripted prompts, and can start a child process whose working folder is
 * the target, to make that folder busy.
 */
#include "app/TerminalLockRequest.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "app/Prompts.h"

#include "store/ListOwner.h"

#include "app/CommandLine.h"
#include "store/DirListFile.h"
#include "store/Messages.h"
#include "store/PasswordFile.h"
#include "support/Fakes.h"
#include "support/Poll.h"
#include "support/StoreFixture.h"

namespace cm::app {
namespace {

using test::TempDir;

class TerminalLockRequestTest : public test::StoreFixture {
protected:
    // The password file must exist before any request, so the terminal check has a password to
    // compare against.
    TerminalLockRequestTest() { store::WritePasswordFile(ctx, userFile(), "tavrin", ""); }
    // Kills and reaps the holder so no sleeping child outlives the test. m_holder stays -1 when no
    // holder was started, and also when fork failed.
    ~TerminalLockRequestTest() override
    {
        if (m_holder > 0) {
            ::kill(m_holder, SIGKILL);
            ::waitpid(m_holder, nullptr, 0);
        }
    }

    // Queues the typed answers, then builds a new notifier and a new ListOwner over the item file
    // and line key for every call.
    int request(const std::string& folder, const char* verb, std::initializer_list<const char*> typed)
    {
        for (const char* answer : typed)
            prompts.answers.emplace_back(answer);
        // Notices from the list owner go to the same scripted prompts, which is where the failure
        // messages checked below are collected.
        PromptsNotifier told(prompts);
        store::ListOwner owner(fs, told, ctx.lineKey, itemFile());
        return RunLockRequestOnTerminal(owner, prompts, exeDir(), CommandLine::parse({folder, verb}));
    }
    pid_t holdWithWorkingFolder(const std::string& path)
    {
        // The child changes into the folder and execs sleep 60, keeping the folder as its working
        // directory. It exits with 127 if chdir or exec fails.
        m_holder = ::fork();
        if (m_holder == 0) {
            if (::chdir(path.c_str()) == 0)
                ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // comm reads "sleep\n" only once exec has replaced the child, so polling it ensures the
        // folder is held before the request runs.
        const std::string comm = "/proc/" + std::to_string(m_holder) + "/comm";
        EXPECT_TRUE(test::PollUntil([&] { return TempDir::readFile(comm) == "sleep\n"; })) << "the holder runs";
        return m_holder;
    }

    test::ScriptedPrompts prompts;

private:
    pid_t m_holder = -1;
};

TEST_F(TerminalLockRequestTest, TheRightPasswordWithinFourTriesLocksThenUnlocks)
{
    const std::string folder = dir.makeDir("Diary");
    // Two wrong answers, one of them empty, then the right one: three asks and two messages,
    // counting the remaining tries down from 3 to 2.
    EXPECT_EQ(request(folder, "JiaMi", {"wrong", "", "tavrin"}), 0);
    // Locking leaves the folder under its name with ".." appended.
    EXPECT_TRUE(fs.directoryExists(folder + ".."));
    EXPECT_EQ(prompts.askedPasswords.size(), 3u);
    EXPECT_EQ(prompts.askedPasswords[0], "input password|Please input login password:");
    EXPECT_EQ(
        prompts.messages,
        (std::vector<std::string>{"   The password is wrong.\rPlease input it again.\rYou can input it for 3 times.",
                                  "   The password is wrong.\rPlease input it again.\rYou can input it for 2 times."}));

    prompts.messages.clear();
    EXPECT_EQ(request(folder + "..", "JieMi", {"tavrin"}), 0) << "found by its locked name";
    EXPECT_TRUE(fs.directoryExists(folder));
    // Unlocking restores access as well as the name.
    EXPECT_FALSE(fs.folderAccess(folder).withdrawn);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(TerminalLockRequestTest, FourWrongPasswordsChangeNothingAndEndWithStatusOne)
{
    const std::string folder = dir.makeDir("Diary");
    // Four wrong answers use up every try, so the fifth queued answer is never asked for.
    EXPECT_EQ(request(folder, "JiaMi", {"a", "b", "c", "d", "tavrin"}), 1);
    EXPECT_EQ(prompts.askedPasswords.size(), 4u);
    EXPECT_EQ(prompts.messages.back(), std::string(kTerminalPasswordRefused));
    EXPECT_TRUE(fs.directoryExists(folder));
    EXPECT_FALSE(fs.fileExists(itemFile())) << "no list written";
}

TEST_F(TerminalLockRequestTest, AFolderInUseIsNamedWithItsProgramAndEndsWithStatusOne)
{
    const std::string folder = dir.makeDir("Busy");
    const pid_t holder = holdWithWorkingFolder(folder);
    EXPECT_EQ(request(folder, "JiaMi", {"tavrin"}), 1);
    EXPECT_TRUE(fs.directoryExists(folder));
    // The message names the holding program and its pid, for example "  (in use by sleep, pid
    // 4321)".
    EXPECT_EQ(prompts.messages,
              std::vector<std::string>{std::string(store::messages::kLockFailed) + "\r" + folder
                                       + "  (in use by sleep, pid " + std::to_string(holder) + ")"});
}

// Each request names a folder the way a shell user might get wrong; none may end in silence
// with status 0 unless the folder really is locked, or open, as asked.
TEST_F(TerminalLockRequestTest, EveryOutcomeEndsWithTheRightStatusAndSaysWhyWhenNotDone)
{
    struct Case {
        const char* name;
        std::function<std::string()> setUp;  // returns the folder named
        const char* verb;
        int status;
        std::string_view message;
        const char* after = "";  // what the folder's line says after the folder
    };
    // Locks a new Diary folder and returns its unlocked name.
    const auto lockedDiary = [this] {
        const std::string folder = dir.makeDir("Diary");
        EXPECT_EQ(request(folder, "JiaMi", {"tavrin"}), 0);
        return folder;
    };
    const std::vector<Case> cases{
        {"lock of a folder that does not exist", [this] { return dir / "Missing"; }, "JiaMi", 1,
         store::messages::kLockFailed},
        {"unlock of a folder neither listed nor there", [this] { return dir / "Missing"; }, "JieMi", 1,
         store::messages::kUnlockNotFound},
        {"unlock of an open folder not listed", [this] { return dir.makeDir("Plain"); }, "JieMi", 0, {}},
        {"lock of a folder already locked", lockedDiary, "JiaMi", 0, {}},
        {"lock of a folder already disguised in place",
         [this] {
             const std::string folder = dir.makeDir("Diary");
             store::DirList list;
             // A list entry in the open image state, marked decrypted and shown under another
             // name, stands for a folder disguised in place. Locking it must succeed and withdraw
             // access.
             list.append(store::DirEntry(folder, store::kImageOpen, {store::kStateDecrypted, "Control Panel"}));
             store::SaveDirList(ctx, list, itemFile());
             EXPECT_EQ(request(folder, "JiaMi", {"tavrin"}), 0);
             EXPECT_TRUE(fs.folderAccess(folder).withdrawn);
             return folder;
         },
         "JiaMi",
         0,
         {}},
        {"unlock of a listed folder that has gone",
         [&] {
             const std::string folder = lockedDiary();
             // Access is restored first so the locked folder can be deleted.
             EXPECT_TRUE(fs.restoreAccess(folder + ".."));
             std::filesystem::remove(folder + "..");
             return folder;
         },
         "JieMi", 1, store::messages::kUnlockNotFound},
        {"lock of a locked folder by its locked name, as a file manager shows it",
         [&] { return lockedDiary() + ".."; },
         "JiaMi",
         0,
         {}},
        {"lock of an unlisted folder with a locked-looking name", [this] { return dir.makeDir("Stray.."); }, "JiaMi", 1,
         store::messages::kLockFailed},
        {"unlock while a new folder holds the path",
         [&] {
             const std::string folder = lockedDiary();
             dir.makeDir("Diary");
             return folder;
         },
         "JieMi", 1, store::messages::kUnlockFailed, "  (another folder has its name now)"},
    };
    // Each case starts with no list file, and the cleanup at the end of the loop removes every
    // folder except Image, so cases never see each other's folders.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(itemFile());
        const std::string folder = c.setUp();
        prompts.messages.clear();
        EXPECT_EQ(request(folder, c.verb, {"tavrin"}), c.status);
        if (c.message.empty())
            EXPECT_EQ(prompts.messages, std::vector<std::string>{});
        else
            EXPECT_EQ(prompts.messages, std::vector<std::string>{std::string(c.message) + "\r" + folder + c.after});
        // Nothing is locked one suffix deeper.
        EXPECT_FALSE(fs.directoryExists(folder + "..") && folder.ends_with(".."));
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename() == "Image")
                continue;
            // Access is restored before removal, because a locked folder's withdrawn access would
            // stop remove_all.
            fs.restoreAccess(entry.path().string());
            std::filesystem::remove_all(entry.path());
        }
    }
}

}  // namespace
}  // namespace cm::app
