/*
 * Exercises the Windows platform services (WinRegistry, the instance mutex, the executable and
 * working folders, the writable-folder probe and the local app data folder) and checks each result
 * a second way, through plain Win32 calls. The WinRegistryTest cases work below a key of their own
 * under HKEY_CURRENT_USER, which the fixture makes in SetUp and deletes in TearDown, and they read
 * it back with the raw Reg helpers. The WinRegistryDefault cases use the default mapping and
 * remove their own keys. The cross-process mutex check starts this executable again with an
 * environment variable set; a static initializer in that child tries the mutex and exits with a
 * code while the program is still being initialized, so the child runs no tests. File checks work
 * in TempFolder directories whose names carry the process id.
 */
#include "platform/FileError.h"
#include "platform/InstanceMutex.h"
#include "platform/Process.h"
#include "platform/windows/WinPaths.h"
#include "platform/windows/WinRegistry.h"
#include "platform/windows/WinText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cm::platform {
namespace {

using win::narrow;
using win::widen;

// The process id as text, added to every key, folder and mutex name, so that concurrent runs of
// the suite do not meet each other's objects.
const std::string kPid = std::to_string(GetCurrentProcessId());

// ---------------------------------------------------------------------------------------------
// A copy of this program started with kProbeVariable set does nothing but try the mutex named
// there, and answers by its exit code: another process is the only fair test of "held".

constexpr wchar_t kProbeVariable[] = L"CINDERMOOR_TEST_MUTEX_PROBE";
// Both codes are kept apart from 999, from 998 and from the 1000-and-up failure codes that
// probeMutex returns.
constexpr DWORD kProbeHeld = 3;
constexpr DWORD kProbeFree = 4;

// In a normal run the variable is absent, the length is 0, and the program goes on to its tests.
// In the child it holds a mutex name; names too long for the buffer are dropped by the length
// check.
[[maybe_unused]] const bool probeRun = [] {
    wchar_t name[256];
    const DWORD length = GetEnvironmentVariableW(kProbeVariable, name, 256);
    if (length == 0 || length >= 256)
        return false;
    const auto mutex = createInstanceMutex("", narrow(std::wstring_view(name, length)));
    // A mutex that already exists means another process holds the name. ExitProcess ends the child
    // at once, and the child's handle goes with the process.
    ExitProcess(mutex->alreadyExists() ? kProbeHeld : kProbeFree);
}();

/// The probe's exit code, or a code of neither kind when it could not be run.
DWORD probeMutex(const std::string& name)
{
    // The variable is set in this process only long enough for CreateProcessW to hand it on; the
    // null environment argument makes the child inherit this environment. It is then cleared so
    // that no later child becomes a probe.
    SetEnvironmentVariableW(kProbeVariable, widen(name).c_str());
    // The path is quoted so that spaces keep it one argument. It goes through data() because
    // CreateProcessW may write to its command-line buffer.
    std::wstring commandLine = L"\"" + widen(executablePath()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started
        = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(kProbeVariable, nullptr);
    if (!started)
        return GetLastError() + 1000;
    // 999 stays when the child does not end within 60 seconds. The child is then killed, and 998
    // is only its own exit code; this function still returns 999.
    DWORD code = 999;
    if (WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(child.hProcess, &code);
    else
        TerminateProcess(child.hProcess, 998);
    // CreateProcessW opens both the thread and the process handle, and each must be closed.
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return code;
}

// ---------------------------------------------------------------------------------------------
// Plain Win32 views of files and keys, to check the code under test by another way in.

DWORD attributesOf(const std::string& path)
{
    // Unlike the locker test's helper, this passes the path as it is, with no long-path form.
    return GetFileAttributesW(widen(path).c_str());
}

bool isFolder(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFile(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Yields an empty list for a missing folder or a failed search, and leaves out the "." and ".."
// entries.
std::vector<std::wstring> namesIn(const std::string& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(widen(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Depth first, because RemoveDirectoryW removes only empty folders. Failures are ignored, and a
// path that does not exist falls to DeleteFileW, which simply fails.
void removeTree(const std::string& path)
{
    if (isFolder(path)) {
        for (const std::wstring& name : namesIn(path))
            removeTree(path + "\\" + narrow(name));
        RemoveDirectoryW(widen(path).c_str());
    } else {
        DeleteFileW(widen(path).c_str());
    }
}

/// A fresh folder below the temporary folder, gone with everything in it when the object goes.
class TempFolder final {
public:
    explicit TempFolder(const std::string& name)
    {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        // GetTempPathW ends its result with a backslash, so the name is joined directly, for
        // example "...\Temp\cm-wd-ü-1234".
        m_path = narrow(std::wstring_view(temp, length)) + name + "-" + kPid;
        // Removes what a crashed run with the same id left behind before the folder is made.
        removeTree(m_path);
        CreateDirectoryW(widen(m_path).c_str(), nullptr);
    }
    ~TempFolder() { removeTree(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// Without a trailing separator.
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The data is read as wide characters whatever the type is, so only string types give meaningful
// text.
struct RawValue {
    DWORD type = REG_NONE;
    std::wstring data;  ///< as stored, for string types
};

// Gives nullopt when the key or the value is missing. It queries twice, first for the size and
// then for the data; a REG_SZ "first" is 12 bytes, which is 6 wide characters, and dropping the
// terminating null leaves 5.
std::optional<RawValue> rawValue(HKEY root, const std::wstring& key, const std::wstring& name)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    DWORD bytes = 0;
    std::optional<RawValue> result;
    if (RegQueryValueExW(opened, name.c_str(), nullptr, &value.type, nullptr, &bytes) == ERROR_SUCCESS) {
        std::vector<BYTE> data(bytes + sizeof(wchar_t));
        if (RegQueryValueExW(opened, name.c_str(), nullptr, &value.type, data.data(), &bytes) == ERROR_SUCCESS) {
            value.data.assign(reinterpret_cast<const wchar_t*>(data.data()), bytes / sizeof(wchar_t));
            if (!value.data.empty() && value.data.back() == L'\0')
                value.data.pop_back();
            result = value;
        }
    }
    RegCloseKey(opened);
    return result;
}

// Opening the key with query rights is the whole test; the key is closed again at once.
bool rawKeyExists(HKEY root, const std::wstring& key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// The count comes from RegQueryInfoKeyW and counts a set default value too; a missing key gives 0.
std::size_t rawValueCount(HKEY root, const std::wstring& key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(opened);
    return count;
}

// Creates the key if it is missing. A failed ASSERT_EQ returns from this helper only, not from the
// test that called it.
void rawSet(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const void* data, DWORD bytes)
{
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(opened, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
    RegCloseKey(opened);
}

// ---------------------------------------------------------------------------------------------
// Registry, below a throw-away key of its own

constexpr RegistryRoot kClasses = RegistryRoot::ClassesRoot;
constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::LocalMachine;

class WinRegistryTest : public ::testing::Test {
protected:
    // The key path, text that WinRegistry errors must carry, and an open handle, all per process;
    // the tests compare FileError::path against m_baseName.
    const std::wstring m_basePath = L"Software\\CindermoorTest-" + widen(kPid);
    const std::string m_baseName = "HKEY_CURRENT_USER\\" + narrow(m_basePath);
    HKEY m_base = nullptr;

    void SetUp() override
    {
        // Deletes a tree that a crashed run with the same process id may have left.
        RegDeleteTreeW(HKEY_CURRENT_USER, m_basePath.c_str());  // left by a crashed run of the same id
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_basePath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &m_base, nullptr),
                  ERROR_SUCCESS);
    }

    void TearDown() override
    {
        // The handle is closed before the tree is deleted, and the delete is expected to succeed,
        // so a leftover key shows up as a failure.
        RegCloseKey(m_base);
        EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, m_basePath.c_str()), ERROR_SUCCESS);
    }

    // Roots the WinRegistry at the test key. As the tests below show, ClassesRoot lands under
    // Software\Classes below it, while CurrentUser and LocalMachine land directly below it.
    WinRegistry registry() const { return WinRegistry(m_base, m_baseName); }
};

TEST_F(WinRegistryTest, EachRootLandsInItsPlaceAsAString)
{
    struct Case {
        RegistryRoot root;
        std::wstring place;  ///< where the key must be found below the base
        std::wstring notPlace;  ///< where it must not
    };
    const std::vector<Case> cases{
        {kClasses, L"Software\\Classes\\Directory\\shell\\Row0\\command", L"Directory\\shell\\Row0\\command"},
        {kUser, L"Directory\\shell\\Row1\\command", L"Software\\Classes\\Directory\\shell\\Row1\\command"},
        {kMachine, L"Directory\\shell\\Row2\\command", L"Software\\Classes\\Directory\\shell\\Row2\\command"},
    };
    // The quotes and %1 must be stored as they are, as one REG_SZ with no expansion.
    const std::string command = "\"C:\\Program Files\\cm\\cindermoor.exe\" \"%1\" JiaMi";
    WinRegistry reg = registry();
    for (std::size_t row = 0; row < cases.size(); ++row) {
        SCOPED_TRACE(row);
        // The row number in the key keeps each root's write apart from the others, so notPlace
        // cannot be hit by another row.
        const std::string key = "Directory\\shell\\Row" + std::to_string(row) + "\\command";
        reg.writeString(cases[row].root, key, "", command);

        const std::optional<RawValue> raw = rawValue(m_base, cases[row].place, L"");
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(raw->data, L"\"C:\\Program Files\\cm\\cindermoor.exe\" \"%1\" JiaMi");
        EXPECT_FALSE(rawKeyExists(m_base, cases[row].notPlace));
        EXPECT_EQ(reg.readString(cases[row].root, key, ""), command);
    }
}

TEST_F(WinRegistryTest, MachineSettingsShareTheUserKeys)
{
    WinRegistry reg = registry();
    // A leading separator is accepted. The value must then read back through CurrentUser, but not
    // through ClassesRoot, which looks below Software\Classes.
    reg.writeString(kMachine, "\\Software\\Cindermoor", "FirstRun", "false");
    EXPECT_EQ(reg.readString(kUser, "Software\\Cindermoor", "FirstRun"), "false");
    EXPECT_EQ(reg.readString(kClasses, "Software\\Cindermoor", "FirstRun"), std::nullopt);
}

TEST_F(WinRegistryTest, NonAsciiNamesAndDataSurviveTheRoundTrip)
{
    struct Case {
        std::string key, valueName, data;
        std::wstring wideKey, wideName, wideData;  ///< as Windows must hold them
    };
    // UTF-8 goes in and UTF-16 must be what is stored, characters beyond the basic plane included.
    // The third case writes an empty string to the default value, whose name is empty.
    const std::vector<Case> cases{
        {"Software\\Zelkör", "Pfad", "C:\\Programme\\Zelkör\\", L"Software\\Zelkör", L"Pfad",
         L"C:\\Programme\\Zelkör\\"},
        {"Software\\数据", "名称", "类型B 😀", L"Software\\数据", L"名称", L"类型B \U0001F600"},
        {"Software\\Empty", "", "", L"Software\\Empty", L"", L""},
    };
    WinRegistry reg = registry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        reg.writeString(kUser, c.key, c.valueName, c.data);
        const std::optional<RawValue> raw = rawValue(m_base, c.wideKey, c.wideName);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->data, c.wideData);
        // An empty string is a value, not a missing one.
        EXPECT_EQ(reg.readString(kUser, c.key, c.valueName), c.data);
    }
}

TEST_F(WinRegistryTest, KeyAndValueNamesMatchWhateverTheirSpelling)
{
    struct Case {
        RegistryRoot root;
        std::wstring place;  ///< of the key below the base
    };
    WinRegistry reg = registry();
    for (const Case& c : {Case{kClasses, L"Software\\Classes\\Directory\\shell\\Cindermoor"},
                          Case{kUser, L"Directory\\shell\\Cindermoor"}}) {
        reg.writeString(c.root, "Directory\\shell\\Cindermoor", "Icon", "first");
        // Key and value names match without regard to case, and leading, trailing or doubled
        // separators are ignored.
        for (const std::string spelling :
             {"directory\\SHELL\\cindermoor", "\\Directory\\shell\\Cindermoor", "Directory\\shell\\Cindermoor\\",
              "\\\\Directory\\\\shell\\\\Cindermoor\\\\"}) {
            SCOPED_TRACE(spelling);
            EXPECT_EQ(reg.readString(c.root, spelling, "ICON"), "first");
        }

        // A write under another spelling must replace the value, so the key still holds exactly
        // one value.
        reg.writeString(c.root, "\\DIRECTORY\\Shell\\CINDERMOOR\\", "icon", "second");
        EXPECT_EQ(reg.readString(c.root, "Directory\\shell\\Cindermoor", "Icon"), "second");
        EXPECT_EQ(rawValueCount(m_base, c.place), 1U);
    }
}

TEST_F(WinRegistryTest, MissingKeysValuesAndOtherTypesReadAsNothing)
{
    WinRegistry reg = registry();
    reg.writeString(kUser, "Software\\Cindermoor", "Present", "1");
    const DWORD number = 5;
    rawSet(m_base, L"Software\\Cindermoor", L"Count", REG_DWORD, &number, sizeof number);
    const wchar_t expandable[] = L"%TEMP%";
    rawSet(m_base, L"Software\\Cindermoor", L"Expandable", REG_EXPAND_SZ, expandable, sizeof expandable);

    struct Case {
        std::string key, valueName;
    };
    // Each case must read as nothing: a missing key, a missing value, an unset default value, a
    // DWORD, and an expandable string, since only REG_SZ is read.
    for (const Case& c : std::vector<Case>{
             {"Software\\Absent", "Present"},
             {"Software\\Absent\\Deeper", ""},
             {"Software\\Cindermoor", "Absent"},
             {"Software\\Cindermoor", ""},
             {"Software\\Cindermoor", "Count"},
             {"Software\\Cindermoor", "Expandable"},
         }) {
        SCOPED_TRACE(c.key + " / " + c.valueName);
        EXPECT_EQ(reg.readString(kUser, c.key, c.valueName), std::nullopt);
    }
    EXPECT_EQ(reg.readString(kUser, "Software\\Cindermoor", "Present"), "1");
}

TEST_F(WinRegistryTest, CreateKeyMakesTheParentsAndKeepsWhatIsThere)
{
    WinRegistry reg = registry();
    // The parents are made as well, and the new key holds no values.
    reg.createKey(kClasses, "Directory\\shell\\Cindermoor");
    for (const wchar_t* key : {L"Software\\Classes\\Directory", L"Software\\Classes\\Directory\\shell",
                               L"Software\\Classes\\Directory\\shell\\Cindermoor"}) {
        EXPECT_TRUE(rawKeyExists(m_base, key)) << narrow(key);
    }
    EXPECT_EQ(rawValueCount(m_base, L"Software\\Classes\\Directory\\shell\\Cindermoor"), 0U);

    reg.writeString(kClasses, "Directory\\shell", "Kept", "yes");
    // Creating a key that already exists leaves its values and its subkeys as they were.
    reg.createKey(kClasses, "Directory\\shell");
    EXPECT_EQ(reg.readString(kClasses, "Directory\\shell", "Kept"), "yes");
    EXPECT_TRUE(rawKeyExists(m_base, L"Software\\Classes\\Directory\\shell\\Cindermoor"));
}

TEST_F(WinRegistryTest, DeleteKeyRemovesTheWholeTreeAndNothingElse)
{
    WinRegistry reg = registry();
    reg.writeString(kClasses, "Directory\\shell\\Lock\\command", "", "lock");
    reg.writeString(kClasses, "Directory\\shell\\Lock", "Icon", "lock.ico");
    reg.createKey(kClasses, "Directory\\shell\\Lock\\Empty\\Deeper");
    reg.writeString(kClasses, "Directory\\shell\\Unlock\\command", "", "unlock");
    reg.writeString(kClasses, "Directory\\shell", "Kept", "yes");

    // Deletes the key with all its subkeys, any spelling accepted, while its sibling and its
    // parent's value stay.
    reg.deleteKey(kClasses, "\\directory\\SHELL\\lock\\");
    EXPECT_FALSE(rawKeyExists(m_base, L"Software\\Classes\\Directory\\shell\\Lock"));
    EXPECT_EQ(reg.readString(kClasses, "Directory\\shell\\Lock\\command", ""), std::nullopt);
    EXPECT_EQ(reg.readString(kClasses, "Directory\\shell\\Unlock\\command", ""), "unlock");
    EXPECT_EQ(reg.readString(kClasses, "Directory\\shell", "Kept"), "yes");

    // Deleting what is not there is no error and touches nothing.
    for (const std::string missing : {"Directory\\shell\\Lock", "Directory\\shell\\Absent", "Absent\\Deeper\\Still"}) {
        SCOPED_TRACE(missing);
        EXPECT_NO_THROW(reg.deleteKey(kClasses, missing));
    }
    EXPECT_EQ(reg.readString(kClasses, "Directory\\shell\\Unlock\\command", ""), "unlock");
}

TEST_F(WinRegistryTest, ARootIsNeverDeleted)
{
    WinRegistry reg = registry();
    reg.writeString(kUser, "Software\\Cindermoor", "Path", "C:\\cm\\");
    reg.writeString(kClasses, "Directory\\shell\\Cindermoor", "", "x");
    for (const RegistryRoot root : {kClasses, kUser, kMachine}) {
        // An empty key and keys made only of separators all name the root itself, and every root
        // must refuse to be deleted, with a FileError.
        for (const std::string key : {"", "\\", "\\\\"}) {
            SCOPED_TRACE(key);
            EXPECT_THROW(reg.deleteKey(root, key), FileError);
        }
    }
    EXPECT_EQ(reg.readString(kUser, "Software\\Cindermoor", "Path"), "C:\\cm\\");
    EXPECT_EQ(reg.readString(kClasses, "Directory\\shell\\Cindermoor", ""), "x");
}

TEST_F(WinRegistryTest, FailuresNameTheKeyAsWindowsShowsIt)
{
    WinRegistry reg = registry();
    const std::string tooLong(300, 'k');  // a key's name holds at most 255 characters
    struct Case {
        std::string key;
        std::string name;  ///< the path the error must carry
    };
    // The error path is the full key as Windows shows it, with the leading and trailing separators
    // dropped. Bytes that are not UTF-8 are kept in it exactly as they were passed.
    const std::vector<Case> cases{
        {"\\Directory\\" + tooLong + "\\", m_baseName + "\\Software\\Classes\\Directory\\" + tooLong},
        {"Directory\\Bad\xFF", m_baseName + "\\Software\\Classes\\Directory\\Bad\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(m_baseName.size()));
        try {
            reg.writeString(kClasses, c.key, "", "x");
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), c.name);
            EXPECT_FALSE(error.systemMessage().empty());
        }
    }
}

bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The real mapping, with keys of this test's own that are removed again.
TEST(WinRegistryDefault, ClassesGoBelowTheUsersClassesAndMachineBelowTheUser)
{
    // Uses the default WinRegistry, so the keys are real ones named with the process id.
    const std::string name = "CindermoorTest-" + kPid;
    const std::wstring wideName = widen(name);
    WinRegistry reg;

    reg.writeString(kClasses, name + "\\shell", "", "classes");
    const std::optional<RawValue> classes
        = rawValue(HKEY_CURRENT_USER, L"Software\\Classes\\" + wideName + L"\\shell", L"");
    // Every result is captured and each key deleted before any assertion runs, so a failing check
    // cannot leave a key behind.
    reg.deleteKey(kClasses, name);
    const bool classesLeft = rawKeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\" + wideName);

    reg.writeString(kMachine, "Software\\" + name, "Path", "machine");
    const std::optional<RawValue> machine = rawValue(HKEY_CURRENT_USER, L"Software\\" + wideName, L"Path");
    // Machine settings must never reach HKEY_LOCAL_MACHINE.
    const bool inMachine = rawKeyExists(HKEY_LOCAL_MACHINE, L"Software\\" + wideName);
    reg.deleteKey(kMachine, "Software\\" + name);
    const bool machineLeft = rawKeyExists(HKEY_CURRENT_USER, L"Software\\" + wideName);

    ASSERT_TRUE(classes);
    EXPECT_EQ(classes->data, L"classes");
    EXPECT_FALSE(classesLeft);
    ASSERT_TRUE(machine);
    EXPECT_EQ(machine->data, L"machine");
    EXPECT_FALSE(inMachine);
    EXPECT_FALSE(machineLeft);

    try {
        reg.writeString(kClasses, "Directory\\shell\\Bad\xFF", "", "x");
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        // With the default mapping, the error names the key under
        // HKEY_CURRENT_USER\Software\Classes.
        EXPECT_EQ(error.path(), "HKEY_CURRENT_USER\\Software\\Classes\\Directory\\shell\\Bad\xFF");
    }
}

// Explorer looks for the verbs in HKEY_CLASSES_ROOT, which must show the user's classes.
TEST(WinRegistryDefault, ClassesRootShowsTheUsersClasses)
{
    if (underWine())
        GTEST_SKIP() << "Wine keeps HKEY_CLASSES_ROOT apart from the user's classes";
    const std::string name = "CindermoorTest-" + kPid;
    WinRegistry reg;
    reg.writeString(kClasses, name + "\\shell", "", "classes");
    // Reads through HKEY_CLASSES_ROOT, which must show what was written to the user's classes; the
    // key is deleted before the assertions.
    const std::optional<RawValue> merged = rawValue(HKEY_CLASSES_ROOT, widen(name) + L"\\shell", L"");
    reg.deleteKey(kClasses, name);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->data, L"classes");
}

// ---------------------------------------------------------------------------------------------
// Instance mutex

std::string mutexName(const char* test)
{
    // Test name plus process id, so names differ across tests and across concurrent runs.
    return std::string("CindermoorTest-") + test + "-" + kPid;
}

TEST(WinInstanceMutex, OnlyTheFirstOfANameOwnsIt)
{
    // The folder is for the lock file elsewhere; here it is neither needed nor made.
    const std::string folder = "C:\\CindermoorTest-" + kPid + "-no-folder";
    const auto first = createInstanceMutex(folder, mutexName("first"));
    const auto second = createInstanceMutex(folder, mutexName("first"));
    const auto other = createInstanceMutex(folder, mutexName("other"));
    EXPECT_FALSE(first->alreadyExists());
    EXPECT_TRUE(second->alreadyExists());
    EXPECT_FALSE(other->alreadyExists());
    EXPECT_EQ(attributesOf(folder), INVALID_FILE_ATTRIBUTES);
}

TEST(WinInstanceMutex, TheOwnerGoingFreesTheNameThoughLosersRemain)
{
    auto owner = createInstanceMutex("", mutexName("owner"));
    const auto loser = createInstanceMutex("", mutexName("owner"));
    ASSERT_TRUE(loser->alreadyExists());
    // Dropping the owner frees the name even while the loser's object stays alive, because the
    // loser never owned it.
    owner.reset();
    const auto next = createInstanceMutex("", mutexName("owner"));
    EXPECT_FALSE(next->alreadyExists());
}

TEST(WinInstanceMutex, AnotherProcessSeesItHeldUntilTheOwnerGoes)
{
    const std::string name = mutexName("process");
    auto owner = createInstanceMutex("", name);
    ASSERT_FALSE(owner->alreadyExists());
    // Held while the owner lives and free once it is reset, as seen from a second process.
    EXPECT_EQ(probeMutex(name), kProbeHeld);
    owner.reset();
    EXPECT_EQ(probeMutex(name), kProbeFree);
}

// ---------------------------------------------------------------------------------------------
// Process and folders

TEST(WinProcess, ExecutableFolderHoldsTheExecutable)
{
    const std::string folder = executableFolder();
    const std::string path = executablePath();
    ASSERT_FALSE(folder.empty());
    // The folder ends with a separator, and the rest of the path is a bare file name.
    EXPECT_EQ(folder.back(), '\\');
    ASSERT_TRUE(path.starts_with(folder));
    const std::string name = path.substr(folder.size());
    EXPECT_EQ(name.find_first_of("\\/"), std::string::npos) << name;
    EXPECT_TRUE(isFolder(folder)) << folder;
    EXPECT_TRUE(isFile(folder + name)) << path;
}

TEST(WinProcess, WorkingFolderHasNoTrailingSeparatorButOnADriveRoot)
{
    const TempFolder temp("cm-wd-\xC3\xBC");  // "ü": the name must come back as UTF-8
    // The current folder is saved first and set back after the cases.
    wchar_t saved[MAX_PATH + 1];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH + 1, saved), 0U);
    struct Case {
        std::string set;
        std::string expected;
    };
    // A trailing separator is dropped, except on a drive root, where "C:\" keeps it.
    const std::vector<Case> cases{
        {temp.path(), temp.path()},
        {temp.path() + "\\", temp.path()},
        {"C:\\", "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(SetCurrentDirectoryW(widen(c.set).c_str()));
        EXPECT_EQ(workingFolder(), c.expected);
    }
    // Restoring before TempFolder's destructor runs lets it remove the folder, which Windows will
    // not delete while it is the current folder.
    SetCurrentDirectoryW(saved);
}

TEST(WinProcess, FolderWritableTriesAFileAndLeavesNothing)
{
    const TempFolder temp("cm-writable-\xE6\x95\xB0");  // "数"
    const std::string file = temp.path() + "\\file.txt";
    const HANDLE created = CreateFileW(widen(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);
    const std::string empty = temp.path() + "\\empty";
    ASSERT_TRUE(CreateDirectoryW(widen(empty).c_str(), nullptr));

    struct Case {
        std::string folder;
        bool writable;
    };
    // A path ending in either kind of separator is accepted. A missing folder, a file and an empty
    // string all count as not writable.
    const std::vector<Case> cases{
        {empty, true},
        {empty + "\\", true},
        {empty + "/", true},
        {temp.path() + "\\missing", false},
        {temp.path() + "\\missing\\deeper\\", false},
        {file, false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(folderWritable(c.folder), c.writable);
    }
    // The probe's file must be gone and the missing folder must not have been made.
    EXPECT_TRUE(namesIn(empty).empty());
    EXPECT_FALSE(isFolder(temp.path() + "\\missing"));
}

TEST(WinPaths, LocalAppDataIsTheUsersFolderWithoutTrailingSeparator)
{
    const std::string folder = localAppDataFolder();
    ASSERT_GT(folder.size(), 3U);
    EXPECT_NE(folder.back(), '\\');
    EXPECT_TRUE(isFolder(folder)) << folder;
    // The buffer has room for the largest environment value Windows allows.
    wchar_t variable[32768];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", variable, 32768);
    if (length > 0 && length < 32768) {
        const std::wstring expected(variable, length);
        // Compared ordinally and without regard to case; skipped when the variable is unset or too
        // long.
        EXPECT_EQ(CompareStringOrdinal(widen(folder).c_str(), -1, expected.c_str(), -1, TRUE), CSTR_EQUAL)
            << folder << " vs " << narrow(expected);
    }
}

}  // namespace
}  // namespace cm::platform
