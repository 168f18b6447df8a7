#include "platform/FileError.h"
#include "platform/FolderWalker.h"
#include "platform/windows/WinFileSystem.h"
#include "platform/windows/WinText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cm::platform {
namespace {

using test::TempDir;
using win::narrow;
using win::nativePath;
using win::widen;

bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

DWORD attributesOf(const std::string& path)
{
    return GetFileAttributesW(nativePath(path).c_str());
}

bool setAttributes(const std::string& path, DWORD attributes)
{
    return SetFileAttributesW(nativePath(path).c_str(), attributes) != 0;
}

bool has(DWORD attributes, DWORD wanted)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & wanted) == wanted;
}

// Listed with Win32 itself rather than the class under test.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((nativePath(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(narrow(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Every path below the folder, with each file's content after its path.
std::vector<std::string> treeOf(const std::string& folder)
{
    std::vector<std::string> all;
    for (const std::string& name : namesIn(folder)) {
        const std::string path = folder + "\\" + name;
        all.push_back(path);
        if (has(attributesOf(path), FILE_ATTRIBUTE_DIRECTORY)) {
            const std::vector<std::string> inside = treeOf(path);
            all.insert(all.end(), inside.begin(), inside.end());
        } else {
            all.push_back(TempDir::readFile(path));
        }
    }
    return all;
}

std::string folderOf(const TempDir& tmp)
{
    return tmp.path().substr(0, tmp.path().size() - 1);
}

/// A file held open until the object goes; without sharing unless told.
class HeldFile final {
public:
    explicit HeldFile(const std::string& path, DWORD access = GENERIC_READ, DWORD share = 0)
        : m_handle(CreateFileW(nativePath(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr))
    {
        EXPECT_NE(m_handle, INVALID_HANDLE_VALUE) << path << ": " << win::errorText(GetLastError());
    }
    ~HeldFile()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// The layout FSCTL_SET_REPARSE_POINT takes for a junction.
struct JunctionData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    wchar_t names[1024];
};

/// Makes link a junction to target (both absolute); false when the file system has none.
bool makeJunction(const std::string& link, const std::string& target)
{
    const std::wstring linkPath = nativePath(link);
    if (!CreateDirectoryW(linkPath.c_str(), nullptr))
        return false;
    std::wstring substitute = nativePath(target);
    substitute.replace(0, 4, L"\\??\\");
    JunctionData data{};
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    data.substituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    data.printOffset = static_cast<WORD>(data.substituteLength + sizeof(wchar_t));
    std::copy(substitute.begin(), substitute.end(), data.names);
    data.dataLength = static_cast<WORD>(4 * sizeof(WORD) + data.printOffset + sizeof(wchar_t));
    const HANDLE handle = CreateFileW(linkPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD returned = 0;
    const bool made = handle != INVALID_HANDLE_VALUE
        && DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &data, 2 * sizeof(DWORD) + data.dataLength, nullptr, 0,
                           &returned, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    if (!made || !has(GetFileAttributesW(linkPath.c_str()), FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveDirectoryW(linkPath.c_str());
        return false;
    }
    return true;
}

#define MAKE_JUNCTION_OR_SKIP(link, target)                                                                            \
    do {                                                                                                               \
        if (!makeJunction(link, target)) {                                                                             \
            if (underWine())                                                                                           \
                GTEST_SKIP() << "Wine makes no junctions";                                                             \
            FAIL() << "cannot make a junction at " << (link);                                                          \
        }                                                                                                              \
    } while (false)

// ---------------------------------------------------------------------------------------------
// What a path names

struct ExistenceCase {
    const char* path;  // below a folder holding Sub\inner\, Sub..\ and f.txt
    bool isDirectory;
    bool isFile;
    EntryKind kind;
};

void PrintTo(const ExistenceCase& c, std::ostream* out)
{
    *out << '"' << c.path << '"';
}

class ExistenceTest : public ::testing::TestWithParam<ExistenceCase> {};

TEST_P(ExistenceTest, ReportsWhatIsThere)
{
    const TempDir tmp;
    tmp.makeDir("Sub\\inner");
    tmp.makeDir("Sub..");
    tmp.writeFile("f.txt", "x");
    const WinFileSystem fs;
    const std::string path = tmp / GetParam().path;

    EXPECT_EQ(fs.directoryExists(path), GetParam().isDirectory);
    EXPECT_EQ(fs.fileExists(path), GetParam().isFile);
    EXPECT_EQ(fs.entryKind(path), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(WinFileSystem, ExistenceTest,
                         ::testing::Values(ExistenceCase{"Sub", true, false, EntryKind::Directory},
                                           ExistenceCase{"Sub\\", true, false, EntryKind::Directory},
                                           ExistenceCase{"Sub/", true, false, EntryKind::Directory},
                                           ExistenceCase{"Sub/inner", true, false, EntryKind::Directory},
                                           ExistenceCase{"Sub..", true, false, EntryKind::Directory},
                                           ExistenceCase{"Sub..\\", true, false, EntryKind::Directory},
                                           ExistenceCase{"Sub.", false, false, EntryKind::None},
                                           ExistenceCase{"Sub...", false, false, EntryKind::None},
                                           ExistenceCase{"f.txt", false, true, EntryKind::File},
                                           ExistenceCase{"f.txt\\", false, false, EntryKind::None},
                                           ExistenceCase{"none", false, false, EntryKind::None},
                                           ExistenceCase{"none\\", false, false, EntryKind::None}));

TEST(WinFileSystem, EmptyOrInvalidPathExistsAsNothing)
{
    const WinFileSystem fs;
    for (const std::string& path : {std::string(), std::string("C:\\bad\xff name")}) {
        EXPECT_FALSE(fs.directoryExists(path));
        EXPECT_FALSE(fs.fileExists(path));
        EXPECT_EQ(fs.entryKind(path), EntryKind::None);
    }
}

TEST(WinFileSystem, CreateDirectoryMakesOneLevel)
{
    struct Case {
        const char* argument;
        bool result;
    };
    const Case cases[] = {
        {"New", true},   {"Slash\\", true},         {"Dots..", true}, {"Dots../", false},  // made by the case before
        {"Have", false}, {"Missing\\Child", false},
    };
    const TempDir tmp;
    tmp.makeDir("Have");
    WinFileSystem fs;
    for (const Case& c : cases)
        EXPECT_EQ(fs.createDirectory(tmp / c.argument), c.result) << c.argument;
    EXPECT_EQ(namesIn(folderOf(tmp)), (std::vector<std::string>{"Dots..", "Have", "New", "Slash"}));
}

// ---------------------------------------------------------------------------------------------
// Folder moves

TEST(WinFileSystem, TwoDotRenameKeepsTheDotsAndGoesBack)
{
    const TempDir tmp;
    tmp.makeDir("P\\inner");
    tmp.writeFile("P\\inner\\x", "x");
    WinFileSystem fs;

    ASSERT_EQ(fs.moveFolder(tmp / "P", tmp / "P..\\"), MoveResult::Moved);
    EXPECT_EQ(namesIn(folderOf(tmp)), std::vector<std::string>{"P.."});
    // What the lock rests on: the usual form of the path loses the dots and misses the folder.
    EXPECT_EQ(GetFileAttributesW(widen(tmp / "P..").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(TempDir::readFile(tmp / "P..\\inner\\x"), "x");

    ASSERT_EQ(fs.moveFolder(tmp / "P..\\", tmp / "P"), MoveResult::Moved);
    EXPECT_EQ(namesIn(folderOf(tmp)), std::vector<std::string>{"P"});
    EXPECT_EQ(TempDir::readFile(tmp / "P\\inner\\x"), "x");
}

struct RefusedMoveCase {
    const char* name;
    const char* from;
    const char* to;
    MoveResult expected;
};

void PrintTo(const RefusedMoveCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedMoveTest : public ::testing::TestWithParam<RefusedMoveCase> {};

// Src holds s.txt, Empty is empty, Full holds f.txt, File is a file.
TEST_P(RefusedMoveTest, LeavesBothSidesUntouched)
{
    const TempDir tmp;
    tmp.makeDir("Src");
    tmp.writeFile("Src\\s.txt", "source");
    tmp.makeDir("Empty");
    tmp.makeDir("Full");
    tmp.writeFile("Full\\f.txt", "target");
    tmp.writeFile("File", "file");
    const std::vector<std::string> before = treeOf(folderOf(tmp));
    WinFileSystem fs;

    EXPECT_EQ(fs.moveFolder(tmp / GetParam().from, tmp / GetParam().to), GetParam().expected);
    EXPECT_EQ(treeOf(folderOf(tmp)), before);
}

INSTANTIATE_TEST_SUITE_P(
    WinFileSystem, RefusedMoveTest,
    ::testing::Values(RefusedMoveCase{"EmptyTarget", "Src", "Empty", MoveResult::TargetExists},
                      RefusedMoveCase{"TargetWithSeparators", "Src/", "Empty\\", MoveResult::TargetExists},
                      RefusedMoveCase{"NonEmptyTarget", "Src", "Full", MoveResult::TargetExists},
                      RefusedMoveCase{"FileTarget", "Src", "File", MoveResult::TargetExists},
                      RefusedMoveCase{"MissingSource", "Gone", "New", MoveResult::SourceMissing},
                      RefusedMoveCase{"SourceIsAFile", "File", "New", MoveResult::SourceMissing},
                      RefusedMoveCase{"SourceMeantWithoutDots", "Src..", "New", MoveResult::SourceMissing},
                      RefusedMoveCase{"TargetParentMissing", "Src", "Gone\\New", MoveResult::Failed},
                      RefusedMoveCase{"IntoItself", "Src", "Src\\New", MoveResult::Failed},
                      RefusedMoveCase{"IntoItselfOtherCase", "Src", "SRC\\New", MoveResult::Failed}),
    [](const auto& param) { return std::string(param.param.name); });

struct InUseCase {
    const char* name;
    const char* held;  // a file below the temporary folder, held open without sharing
    const char* from;  // how the move names the folder "Work"
    MoveResult whileHeld;
};

void PrintTo(const InUseCase& c, std::ostream* out)
{
    *out << c.name;
}

class InUseTest : public ::testing::TestWithParam<InUseCase> {};

TEST_P(InUseTest, RefusesOnlyWhileHeld)
{
    const InUseCase& c = GetParam();
    const TempDir tmp;
    tmp.makeDir("Work");
    tmp.writeFile("Work\\w.txt", "work");
    const std::string held = tmp / c.held;
    tmp.makeDir(std::string_view(c.held).substr(0, std::string_view(c.held).rfind('\\')));
    tmp.writeFile(c.held, "held");
    WinFileSystem fs;

    auto hold = std::make_unique<HeldFile>(held);
    const MoveResult result = fs.moveFolder(tmp / c.from, tmp / "Moved");
    if (c.whileHeld == MoveResult::InUse && result == MoveResult::Moved && underWine())
        GTEST_SKIP() << "Wine renames a folder while a file inside is open";
    ASSERT_EQ(result, c.whileHeld);
    if (c.whileHeld != MoveResult::InUse)
        return;
    EXPECT_EQ(TempDir::readFile(tmp / "Work\\w.txt"), "work");
    EXPECT_FALSE(fs.directoryExists(tmp / "Moved"));

    hold.reset();
    EXPECT_EQ(fs.moveFolder(tmp / c.from, tmp / "Moved"), MoveResult::Moved);
    EXPECT_EQ(TempDir::readFile(tmp / "Moved\\w.txt"), "work");
}

INSTANTIATE_TEST_SUITE_P(WinFileSystem, InUseTest,
                         ::testing::Values(InUseCase{"OpenFile", "Work\\a.txt", "Work", MoveResult::InUse},
                                           InUseCase{"OpenFileDeep", "Work\\x\\y\\a.txt", "Work", MoveResult::InUse},
                                           InUseCase{"OpenFileSlash", "Work\\a.txt", "Work/", MoveResult::InUse},
                                           // Siblings that share the name's beginning are not inside the folder.
                                           InUseCase{"SiblingWithDot", "Work.old\\a.txt", "Work", MoveResult::Moved},
                                           InUseCase{"SiblingLonger", "Workshop\\a.txt", "Work", MoveResult::Moved}),
                         [](const auto& param) { return std::string(param.param.name); });

std::string ownImageName()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return narrow(full.substr(full.find_last_of(L'\\') + 1));
}

TEST(WinFileSystem, FolderUsersNamesTheProgramHoldingAFileInside)
{
    const TempDir tmp;
    tmp.makeDir("Work\\deep");
    tmp.makeDir("Other");
    tmp.writeFile("Work\\deep\\a.txt", "a");
    tmp.writeFile("Other\\b.txt", "b");
    WinFileSystem fs;
    const auto ours = [](const std::vector<FolderUser>& users) {
        return std::count_if(users.begin(), users.end(),
                             [](const FolderUser& u) { return u.pid == static_cast<long>(GetCurrentProcessId()); });
    };

    const HeldFile hold(tmp / "Work\\deep\\a.txt");
    const std::vector<FolderUser> users = fs.folderUsers(tmp / "Work");
    EXPECT_EQ(ours(fs.folderUsers(tmp / "Other")), 0);
    EXPECT_TRUE(fs.folderUsers(tmp / "Missing").empty());
    if (users.empty() && underWine())
        GTEST_SKIP() << "Wine's Restart Manager names nobody";
    ASSERT_EQ(ours(users), 1);
    const auto self = std::find_if(users.begin(), users.end(), [](const FolderUser& u) {
        return u.pid == static_cast<long>(GetCurrentProcessId());
    });
    EXPECT_EQ(self->name, ownImageName());
}

// ---------------------------------------------------------------------------------------------
// Files and their marks

TEST(WinFileSystem, MoveFileNeverReplacesAndLeavesFoldersAlone)
{
    struct Case {
        const char* from;
        const char* to;
        bool moved;
    };
    const Case cases[] = {
        {"a.txt", "c.txt", true},           {"c.txt", "b.txt", false},  // target exists
        {"none", "d.txt", false},           {"Dir", "Dir2", false},
        {"c.txt", "Missing\\c.txt", false}, {"c.txt\\", "e.txt", false},
    };
    const TempDir tmp;
    tmp.writeFile("a.txt", "a");
    tmp.writeFile("b.txt", "b");
    tmp.makeDir("Dir");
    WinFileSystem fs;
    for (const Case& c : cases)
        EXPECT_EQ(fs.moveFile(tmp / c.from, tmp / c.to), c.moved) << c.from << " -> " << c.to;

    EXPECT_EQ(namesIn(folderOf(tmp)), (std::vector<std::string>{"Dir", "b.txt", "c.txt"}));
    EXPECT_EQ(TempDir::readFile(tmp / "b.txt"), "b");
    EXPECT_EQ(TempDir::readFile(tmp / "c.txt"), "a");
}

TEST(WinFileSystem, SetHiddenSystemAddsBothMarksAndKeepsTheRest)
{
    const TempDir tmp;
    const std::string path = tmp.writeFile("desktop.ini", "ini");
    ASSERT_TRUE(setAttributes(path, FILE_ATTRIBUTE_READONLY));
    WinFileSystem fs;

    fs.setHiddenSystem(path);
    const DWORD attributes = attributesOf(path);
    if (!has(attributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) && underWine())
        GTEST_SKIP() << "Wine keeps no Hidden or System mark on files here";
    EXPECT_TRUE(has(attributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY)) << attributes;
    EXPECT_TRUE(fs.fileExists(path));
    EXPECT_EQ(TempDir::readFile(path), "ini");
}

TEST(WinFileSystem, DeleteFileRemovesAFileWhateverItsMarks)
{
    const DWORD cases[] = {0, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
                           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
    for (const DWORD marks : cases) {
        SCOPED_TRACE(marks);
        const TempDir tmp;
        const std::string path = tmp.writeFile("f.txt", "f");
        if (marks) {
            ASSERT_TRUE(setAttributes(path, marks));
        }
        WinFileSystem fs;
        EXPECT_TRUE(fs.deleteFile(path));
        EXPECT_TRUE(namesIn(folderOf(tmp)).empty());
    }
}

TEST(WinFileSystem, DeleteFileAndRemoveDirectoryTouchOnlyTheirKind)
{
    const TempDir tmp;
    tmp.writeFile("f.txt", "f");
    tmp.makeDir("Empty");
    tmp.makeDir("Full");
    tmp.writeFile("Full\\x", "x");
    WinFileSystem fs;

    EXPECT_FALSE(fs.deleteFile(tmp / "Empty"));
    EXPECT_FALSE(fs.deleteFile(tmp / "none"));
    EXPECT_FALSE(fs.deleteFile(tmp / "f.txt\\"));
    EXPECT_FALSE(fs.removeDirectory(tmp / "Full"));
    EXPECT_FALSE(fs.removeDirectory(tmp / "none"));
    EXPECT_FALSE(fs.removeDirectory(tmp / "f.txt"));
    EXPECT_TRUE(fs.removeDirectory(tmp / "Empty\\"));

    EXPECT_EQ(namesIn(folderOf(tmp)), (std::vector<std::string>{"Full", "f.txt"}));
    EXPECT_EQ(namesIn(tmp / "Full"), std::vector<std::string>{"x"});
}

TEST(WinFileSystem, AFileThatCannotBeDeletedKeepsItsMarks)
{
    const TempDir tmp;
    const std::string path = tmp.writeFile("f.txt", "f");
    const DWORD marks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(setAttributes(path, marks));
    const DWORD before = attributesOf(path);
    WinFileSystem fs;
    {
        const HeldFile hold(path);  // no delete sharing
        EXPECT_FALSE(fs.deleteFile(path));
    }
    EXPECT_EQ(attributesOf(path), before);
    EXPECT_EQ(TempDir::readFile(path), "f");
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(WinFileSystem, ReadFileReturnsExactBytes)
{
    std::string bytes;
    for (int i = 0; i < 256 * 3; ++i)
        bytes.push_back(static_cast<char>(i));
    const TempDir tmp;
    const WinFileSystem fs;

    EXPECT_EQ(fs.readFile(tmp.writeFile("data", bytes), bytes.size()), bytes);
    EXPECT_EQ(fs.readFile(tmp.writeFile("empty", ""), 0), "");
    EXPECT_EQ(fs.readFile(tmp.writeFile("Dots..", "dots"), 4), "dots");
}

TEST(WinFileSystem, ReadFileReadsAFileAnotherHandleWrites)
{
    const TempDir tmp;
    const std::string path = tmp.writeFile("log", "begun");
    const HeldFile writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(WinFileSystem().readFile(path, 64), "begun");
}

TEST(WinFileSystem, ReadFileRefusesFilesLargerThanTheLimit)
{
    struct Case {
        std::uint64_t size;
        bool refused;
    };
    constexpr std::uint64_t limit = 4096;
    const Case cases[] = {{limit, false}, {limit + 1, true}, {std::uint64_t{1} << 26, true}};
    const TempDir tmp;
    const WinFileSystem fs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = tmp.writeFile("big", "");
        {
            const HeldFile file(path, GENERIC_WRITE);
            LARGE_INTEGER size{};
            size.QuadPart = static_cast<LONGLONG>(c.size);
            ASSERT_TRUE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
        }
        if (!c.refused) {
            EXPECT_EQ(fs.readFile(path, limit), std::string(limit, '\0'));
            continue;
        }
        try {
            fs.readFile(path, limit);
            ADD_FAILURE() << "not refused";
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_EQ(e.systemMessage(), "file is larger than 4096 bytes");
        }
    }
}

TEST(WinFileSystem, ReadFileRefusesWhatIsNoFileWithThePath)
{
    const TempDir tmp;
    tmp.makeDir("Dir");
    tmp.writeFile("f.txt", "f");
    const WinFileSystem fs;
    for (const char* name : {"none", "Dir", "Dir\\", "f.txt\\", "Missing\\f.txt"}) {
        const std::string path = tmp / name;
        try {
            fs.readFile(path, 1024);
            ADD_FAILURE() << "read " << path;
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_FALSE(e.systemMessage().empty());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(WinFileSystem, WriteFileAtomicReplacesTheWholeFile)
{
    struct Case {
        const char* old;  // existing content, or nullptr
        DWORD marks;  // on the old file
    };
    const Case cases[] = {{nullptr, 0},
                          {"old content that is longer than the new", 0},
                          {"old", FILE_ATTRIBUTE_READONLY},
                          {"old", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}};
    const std::string bytes("new\0\r\n\xff bytes", 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old ? c.old : "no old file");
        SCOPED_TRACE(c.marks);
        const TempDir tmp;
        const std::string target = tmp / "data.bin";
        if (c.old) {
            tmp.writeFile("data.bin", c.old);
            if (c.marks) {
                ASSERT_TRUE(setAttributes(target, c.marks));
            }
        }
        WinFileSystem fs;
        fs.writeFileAtomic(target, bytes, FileAccess::Shared);

        EXPECT_EQ(TempDir::readFile(target), bytes);
        EXPECT_EQ(namesIn(folderOf(tmp)), std::vector<std::string>{"data.bin"});
    }
}

struct FailedWriteCase {
    const char* name;
    const char* target;
    bool holdOldFile;  // data.bin held open without sharing, so that it cannot be replaced
};

void PrintTo(const FailedWriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedWriteTest : public ::testing::TestWithParam<FailedWriteCase> {};

// The folder holds data.bin ("old") and Dir\inner.
TEST_P(FailedWriteTest, ThrowsAndLeavesEverythingAsItWas)
{
    const TempDir tmp;
    tmp.writeFile("data.bin", "old");
    tmp.makeDir("Dir");
    tmp.writeFile("Dir\\inner", "inner");
    const std::vector<std::string> before = treeOf(folderOf(tmp));
    WinFileSystem fs;
    const std::string target = tmp / GetParam().target;
    {
        std::optional<HeldFile> hold;
        if (GetParam().holdOldFile)
            hold.emplace(tmp / "data.bin");
        try {
            fs.writeFileAtomic(target, "new bytes");
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), target);
            EXPECT_FALSE(e.systemMessage().empty());
        }
    }
    EXPECT_EQ(treeOf(folderOf(tmp)), before);
}

INSTANTIATE_TEST_SUITE_P(WinFileSystem, FailedWriteTest,
                         ::testing::Values(FailedWriteCase{"FolderMissing", "Missing\\data.bin", false},
                                           FailedWriteCase{"TargetIsAFolder", "Dir", false},
                                           FailedWriteCase{"TargetNamesAFolder", "Dir\\", false},
                                           FailedWriteCase{"FileNamedAsAFolder", "data.bin\\", false},
                                           FailedWriteCase{"OldFileHeldOpen", "data.bin", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// The folder's lock clears away a killed save's temporary file by its form: a dot, the target's
// name, a dot and six characters. A save waiting for a held target shows that file for a while.
TEST(WinFileSystem, AWriteKeepsItsBytesInATemporaryBesideTheTarget)
{
    const TempDir tmp;
    const std::string target = tmp.writeFile("list.dat", "old");
    WinFileSystem fs;
    std::vector<std::string> seen;
    {
        const HeldFile hold(target);
        auto write = std::async(std::launch::async, [&] {
            try {
                fs.writeFileAtomic(target, "new");
                return true;
            } catch (const FileError&) {
                return false;
            }
        });
        while (write.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            for (const std::string& name : namesIn(folderOf(tmp)))
                if (name != "list.dat" && std::find(seen.begin(), seen.end(), name) == seen.end())
                    seen.push_back(name);
        EXPECT_FALSE(write.get()) << "replaced a held file";
    }
    ASSERT_FALSE(seen.empty());
    for (const std::string& name : seen) {
        EXPECT_TRUE(name.starts_with(".list.dat.")) << name;
        EXPECT_EQ(name.size(), std::string(".list.dat.").size() + 6) << name;
    }
    EXPECT_EQ(namesIn(folderOf(tmp)), std::vector<std::string>{"list.dat"});
    EXPECT_EQ(TempDir::readFile(target), "old");
}

TEST(WinFileSystem, WriteFileIfAbsentNeverReplaces)
{
    enum class Existing { Nothing, File, Folder };
    struct Case {
        const char* name;
        Existing existing;
        bool written;
    };
    const Case cases[] = {
        {"new.txt", Existing::Nothing, true}, {"file.txt", Existing::File, false}, {"Folder", Existing::Folder, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir tmp;
        if (c.existing == Existing::File)
            tmp.writeFile(c.name, "old");
        if (c.existing == Existing::Folder)
            tmp.makeDir(c.name);
        WinFileSystem fs;

        EXPECT_EQ(fs.writeFileIfAbsent(tmp / c.name, std::string("new\0", 4)), c.written);
        EXPECT_EQ(namesIn(folderOf(tmp)), std::vector<std::string>{c.name}) << "no temporary file is left";
        if (c.written) {
            EXPECT_EQ(TempDir::readFile(tmp / c.name), std::string("new\0", 4));
        } else if (c.existing == Existing::File) {
            EXPECT_EQ(TempDir::readFile(tmp / c.name), "old");
        }
    }
}

TEST(WinFileSystem, WriteFileIfAbsentThrowsWhenTheFolderIsMissing)
{
    const TempDir tmp;
    WinFileSystem fs;
    EXPECT_THROW(fs.writeFileIfAbsent(tmp / "Missing\\new.txt", "x"), FileError);
    EXPECT_TRUE(namesIn(folderOf(tmp)).empty());
}

// ---------------------------------------------------------------------------------------------
// The System attribute that stands for a lock

TEST(WinFileSystem, WithdrawSetsSystemAndRestoreClearsOnlyThat)
{
    const TempDir tmp;
    const std::string folder = tmp.makeDir("F");
    tmp.writeFile("F\\a.txt", "a");
    ASSERT_TRUE(setAttributes(folder, FILE_ATTRIBUTE_HIDDEN));
    WinFileSystem fs;
    EXPECT_FALSE(fs.folderAccess(folder).withdrawn);
    EXPECT_FALSE(fs.folderAccess(folder).marked);

    ASSERT_EQ(fs.withdrawAccess(folder), WithdrawResult::Withdrawn);
    EXPECT_TRUE(has(attributesOf(folder), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) << attributesOf(folder);
    EXPECT_TRUE(fs.folderAccess(folder).withdrawn);
    EXPECT_TRUE(fs.folderAccess(folder + "\\").marked);
    ASSERT_EQ(fs.withdrawAccess(folder + "\\"), WithdrawResult::Withdrawn) << "a second time";
    EXPECT_EQ(TempDir::readFile(folder + "\\a.txt"), "a");

    ASSERT_TRUE(fs.restoreAccess(folder));
    EXPECT_FALSE(has(attributesOf(folder), FILE_ATTRIBUTE_SYSTEM));
    EXPECT_TRUE(has(attributesOf(folder), FILE_ATTRIBUTE_HIDDEN)) << "the user's own mark stays";
    EXPECT_FALSE(fs.folderAccess(folder).withdrawn);
    EXPECT_FALSE(fs.folderAccess(folder).marked);
    const DWORD open = attributesOf(folder);
    EXPECT_TRUE(fs.restoreAccess(folder)) << "an open folder is left alone";
    EXPECT_EQ(attributesOf(folder), open);
}

TEST(WinFileSystem, OnlyAFolderCanBeWithdrawn)
{
    const TempDir tmp;
    const std::string file = tmp.writeFile("f.txt", "f");
    const DWORD fileAttributes = attributesOf(file);
    WinFileSystem fs;
    for (const std::string& path : {tmp / "Missing", file}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fs.withdrawAccess(path), WithdrawResult::Failed);
        EXPECT_FALSE(fs.restoreAccess(path));
        EXPECT_FALSE(fs.folderAccess(path).withdrawn);
        EXPECT_FALSE(fs.folderAccess(path).marked);
    }
    EXPECT_EQ(attributesOf(file), fileAttributes);
}

// ---------------------------------------------------------------------------------------------
// Names from the tool's code page

TEST(WinFileSystem, FileNameFromAnsiConvertsGbkToUtf8)
{
    const std::pair<std::string, std::string> cases[] = {
        // 类型B
        {"\xC0\xE0\xD0\xCD\x42",
         "\xE7\xB1\xBB\xE5\x9E\x8B"
         "B"},
        // 记事本
        {"\xBC\xC7\xCA\xC2\xB1\xBE", "\xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC"},
        // Web文件夹
        {"\x57\x65\x62\xCE\xC4\xBC\xFE\xBC\xD0", "Web\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9"},
        {"Plain name (1).txt", "Plain name (1).txt"},
        {"", ""},
    };
    const WinFileSystem fs;
    for (const auto& [gbk, utf8] : cases)
        EXPECT_EQ(fs.fileNameFromAnsi(gbk), utf8) << gbk;
}

TEST(WinFileSystem, FileNameFromAnsiRefusesBytesThatAreNoGbk)
{
    const WinFileSystem fs;
    for (const std::string& bytes : {std::string("ab\xFF\xFF"), std::string("\xBC\xC7\xCA")}) {
        try {
            const std::string name = fs.fileNameFromAnsi(bytes);
            ADD_FAILURE() << "converted to " << name;
        } catch (const FileError& e) {
            EXPECT_EQ(e.path().find('\xFF'), std::string::npos) << "the message shows no raw bytes";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The folder lock

/// Takes a lock on its own thread and holds it until it is told to let go.
class LockOnThread final {
public:
    explicit LockOnThread(std::string folder)
        : m_state(std::make_shared<State>())
    {
        m_thread = std::thread([state = m_state, folder = std::move(folder)] {
            try {
                WinFileSystem fs;
                const auto lock = fs.lockFolder(folder);
                state->taken.set_value();
                state->release.get_future().wait();
            } catch (...) {
                state->taken.set_exception(std::current_exception());
            }
        });
        m_taken = m_state->taken.get_future();
    }
    ~LockOnThread()
    {
        m_state->release.set_value();
        if (m_taken.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            m_thread.join();
        else
            m_thread.detach();  // waits for ever: the test has failed already
    }
    LockOnThread(const LockOnThread&) = delete;
    LockOnThread& operator=(const LockOnThread&) = delete;

    bool takenWithin(std::chrono::milliseconds time) { return m_taken.wait_for(time) == std::future_status::ready; }

private:
    struct State {
        std::promise<void> taken;
        std::promise<void> release;
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::future<void> m_taken;
};

class LockSpellingTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LockSpellingTest, ASecondHolderWaitsForTheFirst)
{
    const TempDir tmp;
    const std::string folder = tmp.makeDir("Data");
    std::string spelling = tmp / GetParam();
    if (GetParam() == std::string_view("upper case"))
        spelling = narrow(CharUpperW(widen(folder).data()));
    WinFileSystem fs;

    auto first = fs.lockFolder(folder);
    ASSERT_NE(first, nullptr);
    LockOnThread second(spelling);
    EXPECT_FALSE(second.takenWithin(std::chrono::milliseconds(300)));
    first.reset();
    EXPECT_TRUE(second.takenWithin(std::chrono::seconds(10)));
}

INSTANTIATE_TEST_SUITE_P(WinFileSystem, LockSpellingTest, ::testing::Values("Data", "Data\\", "Data/", "upper case"));

TEST(WinFileSystem, LocksOfDifferentFoldersDoNotWait)
{
    const TempDir tmp;
    tmp.makeDir("A");
    tmp.makeDir("B");
    WinFileSystem fs;
    const auto held = fs.lockFolder(tmp / "A");
    LockOnThread other(tmp / "B");
    EXPECT_TRUE(other.takenWithin(std::chrono::seconds(10)));
}

TEST(WinFileSystem, LockFolderThrowsWhenThereIsNoFolder)
{
    const TempDir tmp;
    tmp.writeFile("f.txt", "f");
    WinFileSystem fs;
    for (const char* name : {"Missing", "f.txt"}) {
        const std::string path = tmp / name;
        try {
            fs.lockFolder(path);
            ADD_FAILURE() << "locked " << path;
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), path);
        }
    }
}

// A copy of this program started with kLockProbe set takes the lock on the folder named there,
// then ends: another process is the fair test of a lock shared between processes.
constexpr wchar_t kLockProbe[] = L"CINDERMOOR_TEST_FOLDER_LOCK";

[[maybe_unused]] const bool lockProbeRun = [] {
    wchar_t folder[1024];
    const DWORD length = GetEnvironmentVariableW(kLockProbe, folder, 1024);
    if (length == 0 || length >= 1024)
        return false;
    try {
        WinFileSystem fs;
        const auto lock = fs.lockFolder(narrow(std::wstring_view(folder, length)));
        ExitProcess(0);
    } catch (...) {
        ExitProcess(2);
    }
}();

TEST(WinFileSystem, AnotherProcessWaitsForTheLock)
{
    const TempDir tmp;
    const std::string folder = tmp.makeDir("Data");
    WinFileSystem fs;
    auto lock = fs.lockFolder(folder);

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    SetEnvironmentVariableW(kLockProbe, widen(folder + "\\").c_str());
    const BOOL started
        = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(kLockProbe, nullptr);
    ASSERT_TRUE(started) << win::errorText(GetLastError());

    EXPECT_EQ(WaitForSingleObject(child.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "took a held lock";
    lock.reset();
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 999;
    GetExitCodeProcess(child.hProcess, &code);
    EXPECT_EQ(code, 0u);
    TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

// ---------------------------------------------------------------------------------------------
// Listing and stamps

TEST(WinFileSystem, ListFolderNamesEverythingButDotAndDotDot)
{
    const TempDir tmp;
    tmp.makeDir("Sub..");
    tmp.makeDir("Sub\\inner");
    setAttributes(tmp.writeFile("hidden.txt", "h"), FILE_ATTRIBUTE_HIDDEN);
    tmp.writeFile("\xE7\xB1\xBB\xE5\x9E\x8B.txt", "");
    const WinFileSystem fs;

    std::vector<std::string> names = fs.listFolder(folderOf(tmp));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Sub", "Sub..", "hidden.txt", "\xE7\xB1\xBB\xE5\x9E\x8B.txt"}));
    EXPECT_EQ(fs.listFolder(tmp / "Sub\\"), std::vector<std::string>{"inner"});
    EXPECT_TRUE(fs.listFolder(tmp / "Missing").empty());
}

TEST(WinFileSystem, FileStampChangesWithEveryRewrite)
{
    const TempDir tmp;
    const std::string path = tmp.writeFile("data", "first");
    WinFileSystem fs;

    const std::string first = fs.fileStamp(path);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(fs.fileStamp(path), first) << "nothing changed";
    fs.writeFileAtomic(path, "other");  // same size, another file
    const std::string replaced = fs.fileStamp(path);
    EXPECT_NE(replaced, first);
    tmp.writeFile("data", "longer content");  // rewritten in place
    EXPECT_NE(fs.fileStamp(path), replaced);
    EXPECT_TRUE(fs.fileStamp(tmp / "missing").empty());
}

// ---------------------------------------------------------------------------------------------
// Links

TEST(WinFileSystem, AJunctionIsALinkThatMovesAndGoesAlone)
{
    const TempDir tmp;
    tmp.makeDir("Target");
    tmp.writeFile("Target\\t.txt", "t");
    MAKE_JUNCTION_OR_SKIP(tmp / "J", tmp / "Target");
    WinFileSystem fs;

    EXPECT_EQ(fs.entryKind(tmp / "J"), EntryKind::Link);
    EXPECT_EQ(fs.entryKind(tmp / "J\\"), EntryKind::Directory);
    EXPECT_TRUE(fs.directoryExists(tmp / "J"));
    EXPECT_THROW(fs.readFile(tmp / "J", 1024), FileError);
    EXPECT_FALSE(fs.removeDirectory(tmp / "J"));
    EXPECT_TRUE(fs.moveFile(tmp / "J", tmp / "J2"));
    EXPECT_TRUE(fs.deleteFile(tmp / "J2"));

    EXPECT_EQ(namesIn(folderOf(tmp)), std::vector<std::string>{"Target"});
    EXPECT_EQ(TempDir::readFile(tmp / "Target\\t.txt"), "t");
}

// ---------------------------------------------------------------------------------------------
// The folder walker

std::string relativeTo(const std::string& root, const std::string& path)
{
    return path.size() > root.size() ? path.substr(root.size() + 1) : std::string();
}

std::string parentOf(const std::string& relative)
{
    const std::size_t cut = relative.rfind('\\');
    return cut == std::string::npos ? std::string() : relative.substr(0, cut);
}

/// Answers each folder by its path below the root ("" for the root) and records what it was told.
class Recorder final : public FolderVisitor {
public:
    explicit Recorder(std::string root)
        : m_root(std::move(root))
    {
    }

    std::map<std::string, WalkStep> onMeet;
    std::map<std::string, WalkStep> onWatched;
    std::function<void(const WalkedFolder&)> whenMet;

    std::vector<std::string> met;
    std::vector<std::string> watched;
    std::vector<std::string> unreadableFolders;
    std::vector<std::string> events;  // met folders as they are, watched ones with a "*"

    WalkStep meet(const WalkedFolder& folder) override
    {
        const std::string relative = relativeTo(m_root, folder.path());
        met.push_back(relative);
        events.push_back(relative);
        if (whenMet)
            whenMet(folder);
        const auto step = onMeet.find(relative);
        return step == onMeet.end() ? WalkStep::Enter : step->second;
    }
    WalkStep holdsWatchedFile(const WalkedFolder& folder) override
    {
        const std::string relative = relativeTo(m_root, folder.path());
        watched.push_back(relative);
        events.push_back(relative + "*");
        const auto step = onWatched.find(relative);
        return step == onWatched.end() ? WalkStep::Enter : step->second;
    }
    void unreadable(const WalkedFolder& folder) override
    {
        unreadableFolders.push_back(relativeTo(m_root, folder.path()));
    }

private:
    std::string m_root;
};

// Each folder's parent is the folder met before it or one of that one's parents: the order of a
// walk that goes depth first. The listing's order of siblings is the file system's.
void expectDepthFirst(const std::vector<std::string>& met)
{
    for (std::size_t i = 1; i < met.size(); ++i) {
        const std::string parent = parentOf(met[i]);
        const std::string& previous = met[i - 1];
        EXPECT_TRUE(parent.empty() || parent == previous || previous.starts_with(parent + "\\"))
            << met[i] << " met after " << previous;
    }
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

/// Root\A\{A1,A2,desktop.ini}, Root\B..\B1 (B.. with the System attribute), Root\C\C1\C2, Root\f.txt.
std::string makeTree(const TempDir& tmp)
{
    const std::string root = tmp.makeDir("Root");
    tmp.makeDir("Root\\A\\A1");
    tmp.makeDir("Root\\A\\A2");
    tmp.writeFile("Root\\A\\desktop.ini", "[.ShellClassInfo]\r\n");
    tmp.makeDir("Root\\B..\\B1");
    EXPECT_TRUE(setAttributes(root + "\\B..", FILE_ATTRIBUTE_SYSTEM));
    tmp.makeDir("Root\\C\\C1\\C2");
    tmp.writeFile("Root\\f.txt", "f");
    return root;
}

struct WalkCase {
    const char* name;
    std::map<std::string, WalkStep> onMeet;
    std::map<std::string, WalkStep> onWatched;
    std::vector<std::string> met;  // in any order the depth-first rule allows; after a Stop, those that may be
    std::vector<std::string> watched;
    WalkEnd end;
};

void PrintTo(const WalkCase& c, std::ostream* out)
{
    *out << c.name;
}

class WalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTest, MeetsFoldersDepthFirstAsTheVisitorSays)
{
    const WalkCase& c = GetParam();
    const TempDir tmp;
    const std::string root = makeTree(tmp);
    Recorder recorder(root);
    recorder.onMeet = c.onMeet;
    recorder.onWatched = c.onWatched;

    EXPECT_EQ(createFolderWalker()->walk(root, "desktop.ini", recorder), c.end);
    if (c.end == WalkEnd::Done) {
        EXPECT_EQ(sorted(recorder.met), sorted(c.met));
    } else {
        // What is met before a Stop depends on the order of the listing.
        for (const std::string& folder : recorder.met)
            EXPECT_NE(std::find(c.met.begin(), c.met.end(), folder), c.met.end()) << folder;
    }
    EXPECT_EQ(recorder.watched, c.watched);
    EXPECT_TRUE(recorder.unreadableFolders.empty());
    expectDepthFirst(recorder.met);
    // The watched file is told of right after its folder is met.
    for (std::size_t i = 0; i < recorder.events.size(); ++i)
        if (recorder.events[i].ends_with("*")) {
            EXPECT_EQ(recorder.events[i - 1] + "*", recorder.events[i]);
        }
    // A Stop is the last thing the walk does.
    if (c.end == WalkEnd::Stopped) {
        const std::string& last = recorder.events.back();
        EXPECT_TRUE(last.ends_with("*") ? c.onWatched.contains(last.substr(0, last.size() - 1))
                                        : c.onMeet.contains(last))
            << last;
    }
}

const std::vector<std::string> kAllFolders = {"", "A", "A\\A1", "A\\A2", "B..", "B..\\B1", "C", "C\\C1", "C\\C1\\C2"};

INSTANTIATE_TEST_SUITE_P(WinFolderWalker, WalkTest,
                         ::testing::Values(WalkCase{"EnterAll", {}, {}, kAllFolders, {"A"}, WalkEnd::Done},
                                           WalkCase{"SkipLeavesTheInsideUnread",
                                                    {{"A", WalkStep::Skip}, {"C\\C1", WalkStep::Skip}},
                                                    {},
                                                    {"", "A", "B..", "B..\\B1", "C", "C\\C1"},
                                                    {},
                                                    WalkEnd::Done},
                                           WalkCase{"SkipAfterTheWatchedFile",
                                                    {},
                                                    {{"A", WalkStep::Skip}},
                                                    {"", "A", "B..", "B..\\B1", "C", "C\\C1", "C\\C1\\C2"},
                                                    {"A"},
                                                    WalkEnd::Done},
                                           WalkCase{
                                               "StopAtTheRoot", {{"", WalkStep::Stop}}, {}, {""}, {}, WalkEnd::Stopped},
                                           WalkCase{"StopAtTheWatchedFile",
                                                    {{"B..", WalkStep::Skip}, {"C", WalkStep::Skip}},
                                                    {{"A", WalkStep::Stop}},
                                                    {"", "A", "B..", "C"},
                                                    {"A"},
                                                    WalkEnd::Stopped}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(WinFolderWalker, StopDeepDownEndsTheWalkThere)
{
    const TempDir tmp;
    const std::string root = makeTree(tmp);
    Recorder recorder(root);
    recorder.onMeet = {{"C\\C1\\C2", WalkStep::Stop}};

    EXPECT_EQ(createFolderWalker()->walk(root, "desktop.ini", recorder), WalkEnd::Stopped);
    EXPECT_EQ(recorder.events.back(), "C\\C1\\C2");
    EXPECT_EQ(std::count(recorder.met.begin(), recorder.met.end(), "C\\C1\\C2"), 1);
    expectDepthFirst(recorder.met);
}

TEST(WinFolderWalker, AFolderShowsItsNameMarksAndFiles)
{
    const TempDir tmp;
    const std::string root = makeTree(tmp);
    struct Seen {
        std::string path;
        std::string name;
        bool withdrawn;
        bool marked;
        bool owned;
    };
    std::map<std::string, Seen> seen;
    std::map<std::string, std::optional<std::string>> readInA;
    Recorder recorder(root);
    recorder.whenMet = [&](const WalkedFolder& folder) {
        const std::string relative = relativeTo(root, folder.path());
        seen[relative]
            = {folder.path(), std::string(folder.name()), folder.withdrawn(), folder.marked(), folder.ownedByUser()};
        if (relative == "A") {
            for (const char* name : {"desktop.ini", "DESKTOP.INI", "A1", "missing"})
                readInA[name] = folder.readFile(name, 64);
            readInA["too large"] = folder.readFile("desktop.ini", 4);
        }
    };

    ASSERT_EQ(createFolderWalker()->walk(root, "desktop.ini", recorder), WalkEnd::Done);
    ASSERT_EQ(seen.size(), kAllFolders.size());
    for (const auto& [relative, folder] : seen) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(folder.path, relative.empty() ? root : root + "\\" + relative);
        // rfind gives npos for a folder right below the root, and npos + 1 is 0.
        EXPECT_EQ(folder.name, relative.empty() ? "Root" : relative.substr(relative.rfind('\\') + 1));
        EXPECT_EQ(folder.withdrawn, relative == "B..");
        EXPECT_EQ(folder.marked, relative == "B..");
    }
    const std::optional<std::string> ini = std::string("[.ShellClassInfo]\r\n");
    EXPECT_EQ(readInA["desktop.ini"], ini);
    EXPECT_EQ(readInA["DESKTOP.INI"], ini);
    EXPECT_EQ(readInA["A1"], std::nullopt);
    EXPECT_EQ(readInA["missing"], std::nullopt);
    EXPECT_EQ(readInA["too large"], std::nullopt);

    const bool allOwned = std::all_of(seen.begin(), seen.end(), [](const auto& s) { return s.second.owned; });
    if (!allOwned && underWine())
        GTEST_SKIP() << "Wine names no owner of these folders";
    EXPECT_TRUE(allOwned);
}

TEST(WinFolderWalker, TheWatchedFileMatchesWhateverItsCaseButOnlyAsAFile)
{
    struct Case {
        const char* entry;  // in the root
        bool isFolder;
        bool told;
    };
    const Case cases[]
        = {{"Desktop.INI", false, true}, {"desktop.ini", true, false}, {"desktop.ini.bak", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const TempDir tmp;
        const std::string root = tmp.makeDir("Root");
        if (c.isFolder)
            tmp.makeDir(std::string("Root\\") + c.entry);
        else
            tmp.writeFile(std::string("Root\\") + c.entry, "x");
        Recorder recorder(root);
        ASSERT_EQ(createFolderWalker()->walk(root, "desktop.ini", recorder), WalkEnd::Done);
        EXPECT_EQ(recorder.watched.size(), c.told ? 1u : 0u);
    }
}

TEST(WinFolderWalker, AFolderGoneBeforeItIsListedIsUnreadable)
{
    const TempDir tmp;
    const std::string root = tmp.makeDir("Root");
    tmp.makeDir("Root\\Gone");
    tmp.makeDir("Root\\Stays\\inner");
    Recorder recorder(root);
    recorder.whenMet = [&](const WalkedFolder& folder) {
        if (folder.name() == "Gone") {
            EXPECT_TRUE(RemoveDirectoryW(nativePath(folder.path()).c_str()));
        }
    };

    EXPECT_EQ(createFolderWalker()->walk(root, "desktop.ini", recorder), WalkEnd::Done);
    EXPECT_EQ(recorder.unreadableFolders, std::vector<std::string>{"Gone"});
    EXPECT_EQ(sorted(recorder.met), (std::vector<std::string>{"", "Gone", "Stays", "Stays\\inner"}));
}

TEST(WinFolderWalker, TheRootMustBeAFolder)
{
    struct Case {
        const char* root;
        WalkEnd end;
        std::size_t met;
    };
    const Case cases[] = {{"Missing", WalkEnd::RootMissing, 0},
                          {"f.txt", WalkEnd::RootNotFolder, 0},
                          {"Dir\\", WalkEnd::Done, 2},
                          {"Dir/", WalkEnd::Done, 2},
                          {"Dir..", WalkEnd::Done, 1}};
    const TempDir tmp;
    tmp.writeFile("f.txt", "f");
    tmp.makeDir("Dir\\inner");
    tmp.makeDir("Dir..");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        Recorder recorder(tmp / c.root);
        EXPECT_EQ(createFolderWalker()->walk(tmp / c.root, "desktop.ini", recorder), c.end);
        EXPECT_EQ(recorder.met.size(), c.met);
    }
    Recorder none("");
    EXPECT_EQ(createFolderWalker()->walk("", "desktop.ini", none), WalkEnd::RootMissing);
}

TEST(WinFolderWalker, NeverGoesThroughAJunction)
{
    const TempDir tmp;
    const std::string root = tmp.makeDir("Root");
    tmp.makeDir("Root\\Real\\inner");
    tmp.makeDir("Elsewhere\\deep");
    MAKE_JUNCTION_OR_SKIP(root + "\\J", tmp / "Elsewhere");
    Recorder recorder(root);

    EXPECT_EQ(createFolderWalker()->walk(root, "desktop.ini", recorder), WalkEnd::Done);
    EXPECT_EQ(sorted(recorder.met), (std::vector<std::string>{"", "Real", "Real\\inner"}));
    Recorder atLink(root + "\\J");
    EXPECT_EQ(createFolderWalker()->walk(root + "\\J", "desktop.ini", atLink), WalkEnd::RootNotFolder);
}

}  // namespace
}  // namespace cm::platform
