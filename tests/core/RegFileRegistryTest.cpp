/*
 * Pins down RegFileRegistry, a text store in the registry export layout: writes rewrite the file
 * in a fixed form beside a lock file, reads follow the file as it stands on disk, and key and
 * value names match ignoring ASCII case. The tests trace the exact bytes written, how hand-made
 * lines survive a rewrite, how a damaged file is set aside with a one-time notice, what is refused
 * without touching the file, and that writers in several processes lose nothing.
 */
#include "platform/FileError.h"
#include "platform/linux/RegFileRegistry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cm::platform {
namespace {

using test::TempDir;

// Short names for the roots these tests use; a root name such as HKEY_USERS in a file counts as
// damage.
constexpr RegistryRoot kClasses = RegistryRoot::ClassesRoot;
constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::LocalMachine;

// Returns the permission bits of a path, setuid, setgid and sticky included; a failed stat records
// a test failure and yields 0.
mode_t permissionsOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Names come back sorted, so comparisons do not depend on directory order.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// lstat, so a pipe, folder or link at the path counts as present without being followed.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// ---------------------------------------------------------------------------------------------
// Layout and round trip

TEST(RegFileRegistry, WritesRegeditLayoutAndAFreshInstanceReadsItBack)
{
    const TempDir tmp;
    // Both folders are missing; the first write must create them with mode 0700.
    const std::string file = tmp / "Config/Cindermoor/registry.reg";
    // Quotes in the data must appear escaped in the file and come back unescaped on reading.
    const std::string command = "\"/opt/cm dir/cindermoor\" \"%1\" JiaMi";
    const std::string windowsPath = "C:\\Program Files\\cm\\";
    // Bytes outside ASCII, one of them never valid UTF-8, pass through unescaped and unchanged.
    const std::string unicode = "\xE6\x95\xB0\xE6\x8D\xAE \xFF raw";
    {
        RegFileRegistry registry(file);
        registry.writeString(kClasses, "Directory\\shell\\Cindermoor\\command", "", command);
        registry.writeString(kMachine, "Software\\Cindermoor", "FirstRun", "true");
        // Leading, doubled and trailing backslashes are dropped, so this names the same key and
        // the value lands beside FirstRun.
        registry.writeString(kMachine, "\\Software\\\\Cindermoor\\", "Path", windowsPath);
        registry.writeString(kMachine, "Software\\Cindermoor", "Quote\"Name\\", unicode);
        registry.writeString(kMachine, "Software\\Cindermoor", "FirstRun", "false");  // stays first
        // createKey alone gives a key section with no values, its parent key written too.
        registry.createKey(kUser, "Software\\Cindermoor");
    }

    // Every ancestor key gets its own section, each section ends with a blank line, lines end in
    // CRLF, roots appear in the order first used, and the default value is written as @.
    EXPECT_EQ(TempDir::readFile(file),
              "REGEDIT4\r\n"
              "\r\n"
              "[HKEY_CLASSES_ROOT\\Directory]\r\n"
              "\r\n"
              "[HKEY_CLASSES_ROOT\\Directory\\shell]\r\n"
              "\r\n"
              "[HKEY_CLASSES_ROOT\\Directory\\shell\\Cindermoor]\r\n"
              "\r\n"
              "[HKEY_CLASSES_ROOT\\Directory\\shell\\Cindermoor\\command]\r\n"
              "@=\"\\\"/opt/cm dir/cindermoor\\\" \\\"%1\\\" JiaMi\"\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\Software]\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Cindermoor]\r\n"
              "\"FirstRun\"=\"false\"\r\n"
              "\"Path\"=\"C:\\\\Program Files\\\\cm\\\\\"\r\n"
              "\"Quote\\\"Name\\\\\"=\""
                  + unicode
                  + "\"\r\n"
                    "\r\n"
                    "[HKEY_CURRENT_USER\\Software]\r\n"
                    "\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Cindermoor]\r\n"
                    "\r\n");
    // The file and its lock are readable by the owner only, and just these two names remain, so no
    // temporary copy is left behind.
    EXPECT_EQ(permissionsOf(file), 0600u);
    EXPECT_EQ(permissionsOf(file + ".lock"), 0600u);
    EXPECT_EQ(permissionsOf(tmp / "Config"), 0700u);
    EXPECT_EQ(permissionsOf(tmp / "Config/Cindermoor"), 0700u);
    EXPECT_EQ(namesIn(tmp / "Config/Cindermoor"), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));

    // A new instance can only know what is on disk.
    const RegFileRegistry fresh(file);
    EXPECT_EQ(fresh.readString(kClasses, "Directory\\shell\\Cindermoor\\command", ""), command);
    EXPECT_EQ(fresh.readString(kMachine, "Software\\Cindermoor", "FirstRun"), "false");
    EXPECT_EQ(fresh.readString(kMachine, "Software\\Cindermoor", "Path"), windowsPath);
    EXPECT_EQ(fresh.readString(kMachine, "Software\\Cindermoor", "Quote\"Name\\"), unicode);
}

TEST(RegFileRegistry, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling)
{
    const TempDir tmp;
    const std::string file = tmp / "registry.reg";
    RegFileRegistry registry(file);
    registry.writeString(kMachine, "Software\\Cindermoor", "FirstRun", "a");
    // Same key and value in other case: the data changes but the names keep the spelling first
    // written, as the file shows.
    registry.writeString(kMachine, "SOFTWARE\\cindermoor", "FIRSTRUN", "b");
    registry.createKey(kMachine, "software\\CINDERMOOR\\Sub");

    EXPECT_EQ(registry.readString(kMachine, "software\\CINDERMOOR", "firstRun"), "b");
    // The same path under another root is a different key.
    EXPECT_EQ(registry.readString(kUser, "Software\\Cindermoor", "FirstRun"), std::nullopt);
    EXPECT_EQ(TempDir::readFile(file),
              "REGEDIT4\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Cindermoor]\r\n"
              "\"FirstRun\"=\"b\"\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Cindermoor\\Sub]\r\n\r\n");
}

TEST(RegFileRegistry, ReadStringOfSomethingMissingIsEmpty)
{
    struct Case {
        const char* what;
        RegistryRoot root;
        const char* key;
        const char* name;
    };
    // Each lookup misses: key names match whole, a value belongs to its own key only, and roots
    // are kept apart.
    const Case cases[] = {
        {"missing key", kMachine, "Software\\Other", "Path"},
        {"missing value", kMachine, "Software\\Cindermoor", "Other"},
        {"default value never set", kMachine, "Software\\Cindermoor", ""},
        {"value of a subkey asked of its parent", kMachine, "Software", "Path"},
        {"key name is a prefix of a real one", kMachine, "Software\\Cinder", "Path"},
        {"same key in another root", kClasses, "Software\\Cindermoor", "Path"},
    };
    const TempDir tmp;
    const std::string file = tmp / "Folder/registry.reg";
    // Reading a file that does not exist yields nothing and creates no folder.
    const RegFileRegistry missing(file);
    EXPECT_EQ(missing.readString(kMachine, "Software\\Cindermoor", "Path"), std::nullopt);
    EXPECT_FALSE(exists(tmp / "Folder")) << "a read made the folder";

    RegFileRegistry registry(file);
    registry.writeString(kMachine, "Software\\Cindermoor", "Path", "/opt/cm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(registry.readString(c.root, c.key, c.name), std::nullopt);
    }
}

TEST(RegFileRegistry, DeleteKeyRemovesTheKeyAndItsSubkeysOnly)
{
    const TempDir tmp;
    const std::string file = tmp / "registry.reg";
    RegFileRegistry registry(file);
    registry.writeString(kClasses, "Directory\\shell\\Cindermoor\\command", "", "run");
    registry.writeString(kClasses, "Directory\\shell\\Cindermoor2", "", "keep");
    registry.createKey(kClasses, "Directory\\shell\\Cindermoor\\Deep\\Deeper");
    registry.writeString(kMachine, "Directory\\shell\\Cindermoor", "", "other root");

    // Matching ignores case and a trailing backslash; the key goes with command and Deep\Deeper
    // beneath it, while Cindermoor2, which starts with the same name, the parent keys and the same
    // path under another root all stay.
    registry.deleteKey(kClasses, "directory\\SHELL\\cindermoor\\");
    // A missing key deletes nothing and throws nothing.
    registry.deleteKey(kClasses, "Directory\\shell\\Missing");

    EXPECT_EQ(TempDir::readFile(file),
              "REGEDIT4\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Directory]\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Directory\\shell]\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Directory\\shell\\Cindermoor2]\r\n"
              "@=\"keep\"\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Directory]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Directory\\shell]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Directory\\shell\\Cindermoor]\r\n"
              "@=\"other root\"\r\n\r\n");
    EXPECT_EQ(registry.readString(kClasses, "Directory\\shell\\Cindermoor\\command", ""), std::nullopt);

    const TempDir empty;
    // Deleting from a file that does not exist creates neither the folder nor the file.
    RegFileRegistry nothing(empty / "Folder/registry.reg");
    nothing.deleteKey(kClasses, "Directory\\shell\\Cindermoor");
    EXPECT_EQ(namesIn(empty.path()), std::vector<std::string>{});
}

TEST(RegFileRegistry, KeepsCommentsAndValuesOfOtherTypesAsWritten)
{
    const TempDir tmp;
    // A hand-made file with LF line ends, comments, repeated blank lines, non-string values and a
    // hex value continued over several lines.
    const std::string file = tmp.writeFile("registry.reg",
                                           "REGEDIT4\n"
                                           "; made by hand\n"
                                           "\n\n"
                                           "[HKEY_CURRENT_USER\\Software\\Cindermoor]\n"
                                           "\"Count\"=dword:00000001\n"
                                           "; keep me\n"
                                           "\"Blob\"=hex:01,02,\\\n"
                                           "  03,04,\\\n"
                                           "  05\n"
                                           "\n"
                                           "\"Name\"=\"old\"\r\n"
                                           "[HKEY_CURRENT_USER\\Software\\Other]\n"
                                           "\"Replaced\"=dword:00000002\n");
    RegFileRegistry registry(file);
    EXPECT_EQ(registry.readString(kUser, "Software\\Cindermoor", "Name"), "old");
    // Only quoted string values are read; dword and hex values read as missing.
    EXPECT_EQ(registry.readString(kUser, "Software\\Cindermoor", "Count"), std::nullopt);
    EXPECT_EQ(registry.readString(kUser, "Software\\Cindermoor", "Blob"), std::nullopt);

    registry.writeString(kUser, "Software\\Cindermoor", "New", "v");
    // Different case from the existing dword Replaced: the string takes its place and keeps the
    // first spelling.
    registry.writeString(kUser, "Software\\Other", "replaced", "s");

    // The rewrite keeps comments and other-typed lines in place, turns line ends into CRLF, puts
    // one blank line after the header and after each section, drops the blank line inside a
    // section and appends the new value after the section's last value.
    EXPECT_EQ(TempDir::readFile(file),
              "REGEDIT4\r\n\r\n"
              "; made by hand\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Cindermoor]\r\n"
              "\"Count\"=dword:00000001\r\n"
              "; keep me\r\n"
              "\"Blob\"=hex:01,02,\\\r\n"
              "  03,04,\\\r\n"
              "  05\r\n"
              "\"Name\"=\"old\"\r\n"
              "\"New\"=\"v\"\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
              "\"Replaced\"=\"s\"\r\n\r\n");
    EXPECT_EQ(registry.readString(kUser, "Software\\Other", "Replaced"), "s");
}

// ---------------------------------------------------------------------------------------------
// Refusals

struct DamagedCase {
    const char* name;
    const char* bytes;  // "secret" stands for value data that must not reach the message
    // Line number the notice must name, counted from 1 with blank lines included, as
    // OtherFormatAfterBlankLines shows by expecting 3.
    int line;
};

// gtest prints parameters through PrintTo; printing only the name keeps the raw bytes out of test
// output.
void PrintTo(const DamagedCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedFileTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFileTest, EveryCallKeepsTheDamagedFileAsideWholeAndStartsAfresh)
{
    // Each call meets its own fresh copy of the damaged file, so every one of them must be able to
    // set the file aside by itself.
    const std::string expected = "damaged at line " + std::to_string(GetParam().line) + ": ";
    struct Call {
        const char* name;
        std::function<void(RegFileRegistry&)> run;
        // Marks calls that must leave a new file beginning with the header.
        bool writes;
    };
    const Call calls[] = {
        {"read", [](RegFileRegistry& r) { EXPECT_EQ(r.readString(kClasses, "A", "x"), std::nullopt); }, false},
        {"create", [](RegFileRegistry& r) { r.createKey(kClasses, "B"); }, true},
        {"write", [](RegFileRegistry& r) { r.writeString(kClasses, "A", "x", "y"); }, true},
        {"delete", [](RegFileRegistry& r) { r.deleteKey(kClasses, "A"); }, true},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        const TempDir tmp;
        const std::string file = tmp.writeFile("registry.reg", GetParam().bytes);
        RegFileRegistry registry(file);

        // No call throws on damage; it is reported through takeRepairNotice instead.
        ASSERT_NO_THROW(call.run(registry));

        std::vector<std::string> names = namesIn(tmp.path());
        const auto aside
            = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".damaged"); });
        ASSERT_NE(aside, names.end());
        EXPECT_EQ(TempDir::readFile(tmp / *aside), GetParam().bytes) << "kept whole";
        const std::string notice = registry.takeRepairNotice();
        EXPECT_NE(notice.find(expected), std::string::npos) << notice;
        EXPECT_NE(notice.find(tmp / *aside), std::string::npos) << notice;
        EXPECT_EQ(notice.find("secret"), std::string::npos) << "value data stays out of the message";
        EXPECT_EQ(registry.takeRepairNotice(), "") << "told once";
        if (call.writes) {
            EXPECT_EQ(TempDir::readFile(file).rfind("REGEDIT4", 0), 0u) << "written afresh";
        }
        // After the repair the instance works normally and gives no further notice.
        registry.writeString(kUser, "Software\\Cindermoor", "Path", "/p");
        EXPECT_EQ(registry.readString(kUser, "Software\\Cindermoor", "Path"), "/p");
        EXPECT_EQ(registry.takeRepairNotice(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    RegFileRegistry, DamagedFileTest,
    ::testing::Values(
        DamagedCase{"BadFirstLine", "REGEDIT5\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n", 1},
        DamagedCase{"OtherFormatAfterBlankLines", "\r\n\r\nWindows Registry Editor Version 5.00\r\n", 3},
        DamagedCase{"GarbageLine", "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n\"x\"=\"1\"\r\nsecret\r\n", 5},
        DamagedCase{"ValueBeforeFirstKey", "REGEDIT4\n\"x\"=\"secret\"\n[HKEY_CLASSES_ROOT\\A]\n", 2},
        DamagedCase{"UnknownRoot", "REGEDIT4\n\n[HKEY_USERS\\A]\n\"x\"=\"secret\"\n", 3},
        DamagedCase{"KeyLineNotClosed", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A\n", 3},
        DamagedCase{"UnterminatedData", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n\"x\"=\"secret\n", 4},
        DamagedCase{"DataEndsInEscapedQuote", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n\"x\"=\"secret\\\"\n", 4},
        DamagedCase{"UnterminatedName", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n\"x=secret\n", 4},
        DamagedCase{"TextAfterData", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n\"x\"=\"a\" secret\n", 4}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RegFileRegistry, RefusesWhatTheFileCannotHoldWithoutTouchingIt)
{
    struct Case {
        const char* what;
        const char* key;
        const char* name;
        const char* data;
    };
    // The layout is line-based, so a CR or LF in data, a value name or a key name is refused with
    // FileError.
    const Case cases[] = {
        {"line feed in data", "Software\\Cindermoor", "Path", "a\nb"},
        {"carriage return in data", "Software\\Cindermoor", "Path", "a\rb"},
        {"line feed in a value name", "Software\\Cindermoor", "Pa\nth", "a"},
        {"line feed in a key name", "Software\\Cinder\nmoor", "Path", "a"},
    };
    const TempDir tmp;
    const std::string file = tmp / "registry.reg";
    RegFileRegistry registry(file);
    registry.writeString(kUser, "Software\\Cindermoor", "Path", "old");
    const std::string before = TempDir::readFile(file);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(registry.writeString(kUser, c.key, c.name, c.data), FileError);
    }
    EXPECT_THROW(registry.createKey(kUser, "Software\\Cinder\r\nmoor"), FileError);
    // A key of a single backslash names the root itself, which deleteKey refuses.
    EXPECT_THROW(registry.deleteKey(kUser, "\\"), FileError) << "deleting a whole root";
    EXPECT_EQ(TempDir::readFile(file), before);
}

TEST(RegFileRegistry, FileLargerThanTheLimitIsRefused)
{
    const TempDir tmp;
    const std::string header = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n;";
    // The filler follows the header's ';' and so forms one long comment line; header, filler and
    // CRLF total 16 MiB + 1 = 16777217 bytes, one past the limit.
    std::string bytes = header + std::string(16 * 1024 * 1024 + 1 - header.size() - 2, 'x') + "\r\n";
    const std::string file = tmp.writeFile("registry.reg", bytes);
    RegFileRegistry registry(file);

    EXPECT_THROW((void)registry.readString(kUser, "A", "x"), FileError);
    EXPECT_THROW(registry.writeString(kUser, "A", "x", "y"), FileError);
    // The refused write leaves the file at its full size.
    EXPECT_EQ(std::filesystem::file_size(file), bytes.size());

    // One byte less is still read.
    bytes.erase(header.size(), 1);
    // Rewritten under the same instance, the file is now 16777216 bytes and is read, so the read
    // looks at the file as it is now.
    tmp.writeFile("registry.reg", bytes);
    EXPECT_EQ(registry.readString(kUser, "A", "x"), std::nullopt);
}

TEST(RegFileRegistry, UnusableFolderThrows)
{
    const TempDir tmp;
    tmp.writeFile("file", "");
    // The path's parent is a regular file, so the folder can neither be made nor read.
    RegFileRegistry registry(tmp / "file/registry.reg");
    EXPECT_THROW(registry.writeString(kUser, "A", "x", "y"), FileError);
    EXPECT_THROW((void)registry.readString(kUser, "A", "x"), FileError);
}

// A pipe (or a folder) where the file should be is refused by whichever call meets it first;
// every later call takes it as a missing file and writes nothing, so that it is told once.
TEST(RegFileRegistry, AFileThatIsNoRegularFileIsToldOnceThenTakenAsMissing)
{
    const std::vector<std::pair<const char*, std::function<void(RegFileRegistry&)>>> calls{
        {"createKey", [](RegFileRegistry& r) { r.createKey(kUser, "Software\\A"); }},
        {"readString", [](RegFileRegistry& r) { (void)r.readString(kUser, "Software\\A", "x"); }},
        {"writeString", [](RegFileRegistry& r) { r.writeString(kUser, "Software\\A", "x", "y"); }},
        {"deleteKey", [](RegFileRegistry& r) { r.deleteKey(kUser, "Software\\A"); }},
    };
    for (const bool pipe : {true, false}) {
        for (const auto& [first, call] : calls) {
            SCOPED_TRACE(std::string(pipe ? "pipe, " : "folder, ") + first + " first");
            const TempDir tmp;
            const std::string file = tmp / "registry.reg";
            // A FIFO or a folder takes the file's path before the registry first looks at it.
            ASSERT_EQ(pipe ? ::mkfifo(file.c_str(), 0600) : ::mkdir(file.c_str(), 0700), 0);
            RegFileRegistry registry(file);

            try {
                call(registry);
                ADD_FAILURE() << "the first call went through";
            } catch (const FileError& error) {
                // The error names the path; a pipe gets the registry's own wording, a folder the
                // system's EISDIR text.
                EXPECT_EQ(error.path(), file);
                EXPECT_EQ(error.systemMessage(),
                          pipe ? "not a regular file (a pipe, socket or device is never read)" : std::strerror(EISDIR));
            }
            // Every later call, the one that failed first included, now passes and writes nothing.
            for (const auto& [name, later] : calls)
                EXPECT_NO_THROW(later(registry)) << name;
            EXPECT_EQ(registry.readString(kUser, "Software\\A", "x"), std::nullopt);
            EXPECT_EQ(registry.takeRepairNotice(), "");
            struct stat info {};
            ASSERT_EQ(::lstat(file.c_str(), &info), 0);
            EXPECT_EQ(pipe ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode), true) << "left where it is";
            // Only the lock file was added; nothing was set aside as damaged.
            EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));

            // A new start is told again, and a file put back in its place is used at once.
            EXPECT_THROW((void)RegFileRegistry(file).readString(kUser, "A", "x"), FileError);
            ASSERT_EQ(pipe ? ::unlink(file.c_str()) : ::rmdir(file.c_str()), 0);
            // With the path free again the old instance writes a real file, which a fresh instance
            // reads.
            registry.writeString(kUser, "Software\\A", "x", "y");
            EXPECT_EQ(RegFileRegistry(file).readString(kUser, "Software\\A", "x"), "y");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Several processes

TEST(RegFileRegistry, ConcurrentWritersFromSeveralProcessesLoseNothing)
{
    // 8 writers × 50 values give 400 distinct names in one key, all of which must survive.
    constexpr int kWriters = 8;
    constexpr int kValuesEach = 50;
    const TempDir tmp;
    const std::string file = tmp / "Cindermoor/registry.reg";
    const auto nameOf = [](int writer, int i) { return std::to_string(writer) + "-" + std::to_string(i); };

    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Each child writes through its own instance and reports any exception by exit code 1;
        // _exit keeps the child from running the parent's exit handlers and destructors.
        if (pid == 0) {
            int code = 0;
            try {
                RegFileRegistry registry(file);
                for (int i = 0; i < kValuesEach; ++i)
                    registry.writeString(kUser, "Software\\Cindermoor", nameOf(writer, i), "data");
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    // Every child must have exited normally with 0 before the file is checked.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    // If one writer's save were built from a copy read before another's save, the other's values
    // would be lost and found would fall short of 400.
    const RegFileRegistry registry(file);
    int found = 0;
    for (int writer = 0; writer < kWriters; ++writer) {
        for (int i = 0; i < kValuesEach; ++i)
            found += registry.readString(kUser, "Software\\Cindermoor", nameOf(writer, i)) == "data";
    }
    EXPECT_EQ(found, kWriters * kValuesEach);
}

}  // namespace
}  // namespace cm::platform
