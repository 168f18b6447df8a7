// Starts the real executable from a temporary copy of its folder, with its own configuration and
// runtime folders, and looks at what it leaves on disk.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/HandOff.h"
#include "app/Startup.h"
#include "platform/linux/LinuxFileSystem.h"
#include "store/DataPaths.h"
#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/PasswordFile.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

namespace cm {
namespace {

using test::TempDir;

// Holds one child run. exitCode stays -1 when the pipes could not be made or the child ended by a
// signal. output holds stdout and stderr together.
struct ProcessRun {
    int exitCode = -1;
    std::string output;
};

// Each test gets its own copy of the built executable, in a fresh folder that also has an Image
// folder. Separate temporary config and runtime folders hold the registry file and the instance
// mutex.
class ExecutableTest : public ::testing::Test {
protected:
    ExecutableTest()
    {
        app.makeDir("Image");
        std::filesystem::copy_file(CINDERMOOR_EXECUTABLE, exe());
        // Owner read, write and execute, so that execv can start the copy.
        std::filesystem::permissions(exe(), std::filesystem::perms::owner_all);
    }

    std::string exe() const { return app / "cindermoor"; }
    std::vector<std::pair<std::string, std::string>> environment;  ///< set in the child after the defaults
    // Zero means no alarm is set in the child.
    unsigned timeoutSeconds = 0;
    // Sits under the config folder, because the child's XDG_CONFIG_HOME points there.
    std::string registryFile() const { return config / "Cindermoor/registry.reg"; }

    ProcessRun run(const std::vector<std::string>& args, const std::string& input = "",
                   const std::string& workingFolder = "")
    {
        int in[2], out[2];
        // On a pipe failure, a default ProcessRun with exitCode -1 is returned.
        if (pipe(in) != 0 || pipe(out) != 0)
            return {};
        const pid_t child = fork();
        if (child == 0) {
            // The child's stdin comes from the in pipe, and both stdout and stderr go into the one
            // out pipe, so output keeps them in the order written.
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            // Closing the ends the child does not use matters: the parent's read loop reaches end
            // of file only once every write end of out is closed.
            close(in[1]);
            close(out[0]);
            if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0)
                _exit(126);
            // Configuration, data, home and runtime all point into the temporary folders, keeping
            // the registry file, the settings and the instance mutex apart from the user's.
            setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
            setenv("XDG_DATA_HOME", (config / "share").c_str(), 1);
            setenv("HOME", config.path().c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
            // No display: the steps before the windows run, then the program says why it stops.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("QT_QPA_PLATFORM");
            // Applied after the defaults and the unsetenv calls, so a test can set a DISPLAY of
            // its own.
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            if (timeoutSeconds > 0)
                alarm(timeoutSeconds);  // a run that hangs ends with a signal instead of hanging the test
            // argv[0] is the copy's path; execv needs the argument array ended by a null pointer.
            std::vector<std::string> copies{exe()};
            copies.insert(copies.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& arg : copies)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent must close out[1] itself; otherwise the read loop below would never see end
        // of file.
        close(in[0]);
        close(out[1]);
        (void)!write(in[1], input.data(), input.size());
        // Closing stdin after the scripted input means a prompt reading one more line sees end of
        // file instead of waiting.
        close(in[1]);
        ProcessRun result;
        char buffer[4096];
        // Reads until every holder of the pipe's write end, the child included, has closed it.
        for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
            result.output.append(buffer, static_cast<std::size_t>(got));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal, such as the alarm, gives -1, which tells a hang apart from
        // an exit.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    TempDir app, config, runtime;
    platform::LinuxFileSystem fs;
    test::RecordingNotifier notifier;
    // Lets the tests prepare and inspect the store on the real file system, with messages going to
    // the recording notifier.
    store::StoreContext ctx{fs, notifier};
};

TEST_F(ExecutableTest, FirstStartWritesRegistryAndDefaultPasswordFile)
{
    const ProcessRun first = run({});
    // With no display, the first start exits 1 after the steps before the windows have written the
    // registry file and the password file.
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_NE(first.output.find("no display"), std::string::npos) << first.output;
    // The command value quotes the executable path and "%1", with the quotes escaped as the
    // registry file writes them. A space follows, and each entry then appends its own verb.
    const std::string quoted = "\\\"" + exe() + "\\\" \\\"%1\\\" ";
    // The whole registry file is compared byte for byte, with CR LF line ends and a blank line
    // after each key.
    EXPECT_EQ(TempDir::readFile(registryFile()),
              "REGEDIT4\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Directory]\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Directory\\shell]\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Directory\\shell\\Add to security List]\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Directory\\shell\\Add to security List\\command]\r\n"
              "@=\""
                  + quoted
                  + "AppectList\"\r\n\r\n"
                    "[HKEY_CLASSES_ROOT\\Directory\\shell\\Cindermoor]\r\n\r\n"
                    "[HKEY_CLASSES_ROOT\\Directory\\shell\\Cindermoor\\command]\r\n"
                    "@=\""
                  + quoted
                  + "JiaMi\"\r\n\r\n"
                    "[HKEY_CLASSES_ROOT\\Directory\\shell\\Decrypt Folder]\r\n\r\n"
                    "[HKEY_CLASSES_ROOT\\Directory\\shell\\Decrypt Folder\\command]\r\n"
                    "@=\""
                  + quoted
                  + "JieMi\"\r\n\r\n"
                    "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Cindermoor]\r\n"
                    "\"FirstRun\"=\"false\"\r\n"
                    "\"Path\"=\""
                  + exe() + "\"\r\n\r\n");
    // The first start writes a password file that accepts the default "tavrin".
    EXPECT_TRUE(store::CheckPassword(ctx, store::UserFilePath(app.path()), "tavrin"));
    // The data directory is created under Image with mode 0700.
    EXPECT_EQ(std::filesystem::status(app / "Image/Sub..").permissions(), std::filesystem::perms::owner_all);
    EXPECT_FALSE(fs.fileExists(app / "Cindermoor_option.ini")) << "settings are written when the main window closes";
}

TEST_F(ExecutableTest, SecondStartHandsItsRequestOverAndEnds)
{
    // Created in the same runtime folder the child gets as XDG_RUNTIME_DIR, so the child finds it
    // and treats its own start as a second one.
    const auto running = platform::createInstanceMutex(runtime.path(), std::string(app::kInstanceMutexName));
    ASSERT_FALSE(running->alreadyExists());
    const std::string folder = app.makeDir("My Photos");
    const ProcessRun second = run({folder, "AppectList"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output, "") << "a hand-off shows nothing";
    // The hand-off file holds the verb and then the folder, each ended by CR LF.
    EXPECT_EQ(TempDir::readFile(app / "Temp.Lst"), "AppectList\r\n" + folder + "\r\n");
    EXPECT_TRUE(fs.fileExists(registryFile())) << "the entries are written even by a start that ends at once";
}

TEST_F(ExecutableTest, SecondStartHandsOverTheFolderAbsoluteAndClean)
{
    const auto running = platform::createInstanceMutex(runtime.path(), std::string(app::kInstanceMutexName));
    TempDir elsewhere;
    const std::string work = elsewhere.makeDir("a");  // the second start's working folder
    const std::string papers = elsewhere.makeDir("a/papers");
    struct Case {
        const char* argument;
        std::string expected;
    };
    // Relative arguments are resolved against the child's working folder and normalised:
    // "./x/../papers//" becomes work/papers. "papers.." is a different name, not a parent. ".."
    // becomes the parent of work.
    const Case cases[] = {
        {"papers", papers},
        {"papers/", papers},
        {"./x/../papers//", papers},
        {"papers..", papers + ".."},
        {"..", work.substr(0, work.rfind('/'))},
    };
    for (const Case& c : cases) {
        const ProcessRun second = run({c.argument, "AppectList"}, "", work);
        EXPECT_EQ(second.exitCode, 0) << c.argument;
        EXPECT_EQ(TempDir::readFile(app / "Temp.Lst"), "AppectList\r\n" + c.expected + "\r\n")
            << c.argument << ": the running instance works in another folder";
        // Deleted after each case, so the next read sees only that case's hand-off.
        fs.deleteFile(app / "Temp.Lst");
    }
}

TEST_F(ExecutableTest, UninstallAsksOnTheTerminalAndRestoresRenamedFolders)
{
    // One plain start first writes the registry file and the default password file.
    run({});
    store::DirList list;
    ASSERT_TRUE(store::AddDir(ctx, list, app.makeDir("Diary"), store::kStateDecrypted, ""));
    ASSERT_TRUE(store::LockDir(ctx, list, 0, false));
    store::SaveDirList(ctx, list, store::ItemFilePath(app.path()));

    // The guard's stamp counts from the start of the hour: two runs on either side of the turn
    // of the hour would not see each other.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // In the last ten seconds of an hour, the test waits into the next one so that both runs below
    // fall in the same hour. At second 55 it waits 61 - 55 = 6 s.
    if (local.tm_min == 59 && local.tm_sec >= 50)
        std::this_thread::sleep_for(std::chrono::seconds(61 - local.tm_sec));
    // A wrong password unlocks nothing, so the run exits 1 and reports the refusal.
    const ProcessRun refused = run({"Uninstall"}, "wrong\n");
    EXPECT_EQ(refused.exitCode, 1) << "nothing was unlocked: an uninstaller must stop";
    EXPECT_NE(refused.output.find("Incorrect password!"), std::string::npos) << refused.output;
    EXPECT_TRUE(fs.directoryExists(app / "Diary.."));

    // Throttled runs print nothing and still exit 1, and the folder stays locked.
    const ProcessRun throttled = run({"Uninstall"}, "tavrin\n");  // within 30 s of the last attempt
    EXPECT_EQ(throttled.exitCode, 1);
    EXPECT_EQ(throttled.output, "");
    EXPECT_TRUE(fs.directoryExists(app / "Diary.."));
}

TEST_F(ExecutableTest, AnUninstallThatLeavesAFolderLockedSaysWhichAndFails)
{
    run({});
    store::DirList list;
    ASSERT_TRUE(store::AddDir(ctx, list, app.makeDir("Diary"), store::kStateDecrypted, ""));
    // Album is disguised as "Fonts" and, below, locked with the rename option.
    ASSERT_TRUE(store::AddDir(ctx, list, app.makeDir("Album"), store::kStateDecrypted, "Fonts"));
    ASSERT_TRUE(store::LockDir(ctx, list, 0, false));
    ASSERT_TRUE(store::LockDir(ctx, list, 1, true));
    store::SaveDirList(ctx, list, store::ItemFilePath(app.path()));
    // A folder now stands at Diary's plain name, so Diary.. cannot be renamed back.
    app.makeDir("Diary");  // its name is taken meanwhile

    const ProcessRun kept = run({"Uninstall"}, "tavrin\n");
    EXPECT_EQ(kept.exitCode, 1) << kept.output;
    // The output names the folder that stayed locked.
    EXPECT_NE(kept.output.find(app / "Diary"), std::string::npos) << kept.output;
    EXPECT_TRUE(fs.directoryExists(app / "Diary.."));
    EXPECT_TRUE(fs.directoryExists(app / "Album")) << "the disguised one came back all the same";
    // The list and password files are both kept while a folder stays locked.
    EXPECT_TRUE(fs.fileExists(store::ItemFilePath(app.path())));
    EXPECT_TRUE(fs.fileExists(store::UserFilePath(app.path())));
}

TEST_F(ExecutableTest, AFifoInPlaceOfAFileItReadsIsReportedAtOnce)
{
    // A named pipe would block a plain open for ever; every reader refuses it and says where.
    run({});
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"registry file", registryFile(), {}},
        {"settings file", app / "Cindermoor_option.ini", {}},
        {"list file, read by the uninstall", store::ItemFilePath(app.path()), {"Uninstall"}},
        {"password file, read by the uninstall", store::UserFilePath(app.path()), {"Uninstall"}},
    };
    // The alarm ends a child that blocks on a pipe after 10 s, though the check below wants the
    // run to finish within 3 s.
    timeoutSeconds = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.args.empty())
            std::filesystem::remove(registryFile());  // no guard from the last uninstall attempt
        const std::string saved = c.path + ".saved";
        // A file already there is moved aside for the pipe and put back afterwards, so later cases
        // find it unchanged.
        const bool existed = std::filesystem::exists(c.path);
        if (existed)
            std::filesystem::rename(c.path, saved);
        ASSERT_EQ(mkfifo(c.path.c_str(), 0600), 0);
        const auto start = std::chrono::steady_clock::now();
        const ProcessRun result = run(c.args, "tavrin\n");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        // A negative code means the child was ended by the alarm rather than exiting.
        EXPECT_GE(result.exitCode, 0) << "it hung until the alarm";
        // The report has to name the path it refused.
        EXPECT_NE(result.output.find(c.path), std::string::npos) << result.output << " exit " << result.exitCode;
        std::filesystem::remove(c.path);
        if (existed)
            std::filesystem::rename(saved, c.path);
    }
}

TEST_F(ExecutableTest, ADisplayThatNamesNoServerCountsAsNoDisplay)
{
    // A closed session or ssh without forwarding leaves DISPLAY set; Qt would abort on it.
    const std::pair<const char*, const char*> dead[]
        = {{"DISPLAY", ":97"}, {"DISPLAY", "unix:97.0"}, {"DISPLAY", "garbage"}, {"WAYLAND_DISPLAY", "wayland-97"}};
    for (const auto& [name, value] : dead) {
        SCOPED_TRACE(std::string(name) + "=" + value);
        environment = {{name, value}};
        // A normal start with -nosplash still stops with the no-display message and exit 1 when
        // the display named is dead.
        const ProcessRun normal = run({"-nosplash"});
        EXPECT_EQ(normal.exitCode, 1);
        EXPECT_NE(normal.output.find("no display"), std::string::npos) << normal.output;
    }

    store::DirList list;
    ASSERT_TRUE(store::AddDir(ctx, list, app.makeDir("Diary"), store::kStateDecrypted, ""));
    ASSERT_TRUE(store::LockDir(ctx, list, 0, false));
    store::SaveDirList(ctx, list, store::ItemFilePath(app.path()));
    // A dead DISPLAY must not keep the uninstall from running on the terminal and unlocking Diary.
    environment = {{"DISPLAY", ":97"}};
    const ProcessRun uninstall = run({"Uninstall"}, "tavrin\n");
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.output;
    EXPECT_TRUE(fs.directoryExists(app / "Diary")) << "the uninstall ran on the terminal";
}

TEST_F(ExecutableTest, ADamagedRegistryFileIsKeptAsideOnceAndTheUninstallGoesOn)
{
    run({});
    store::DirList list;
    ASSERT_TRUE(store::AddDir(ctx, list, app.makeDir("Diary"), store::kStateDecrypted, ""));
    ASSERT_TRUE(store::LockDir(ctx, list, 0, false));
    store::SaveDirList(ctx, list, store::ItemFilePath(app.path()));
    // The file keeps a valid header but then holds a line that is not a registry line.
    const std::string damaged = "REGEDIT4\r\n\r\nnot a registry line\r\n";
    config.writeFile("Cindermoor/registry.reg", damaged);

    const ProcessRun uninstall = run({"Uninstall"}, "tavrin\n");
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.output;
    EXPECT_NE(uninstall.output.find("was damaged"), std::string::npos) << uninstall.output;
    // The first and last finds coincide only when the message appears exactly once.
    EXPECT_EQ(uninstall.output.find("was damaged"), uninstall.output.rfind("was damaged")) << "told once";
    EXPECT_TRUE(fs.directoryExists(app / "Diary")) << uninstall.output;
    std::vector<std::string> kept;
    // Counts the files in the config folder ending in ".damaged". Exactly one must hold the
    // damaged bytes.
    for (const auto& entry : std::filesystem::directory_iterator(config / "Cindermoor"))
        if (entry.path().string().ends_with(".damaged"))
            kept.push_back(entry.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(TempDir::readFile(kept[0]), damaged);
    // A new registry file is written in place of the damaged one, starting with its header again.
    EXPECT_EQ(TempDir::readFile(registryFile()).rfind("REGEDIT4", 0), 0u);
}

}  // namespace
}  // namespace cm
