#include "platform/windows/WinFileSystem.h"

#include <windows.h>
#include <restartmanager.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "platform/FileError.h"
#include "platform/windows/WinText.h"

namespace cm::platform {

namespace win {

std::wstring nativePath(const std::string& path)
{
    std::wstring native;
    try {
        native = longPath(path);
    } catch (const FileError& e) {
        throw FileError(path, e.systemMessage());
    }
    // "C:\" keeps its separator: "C:" alone names the drive's working folder.
    while (native.size() > 1 && native.back() == L'\\' && native[native.size() - 2] != L':')
        native.pop_back();
    return native;
}

}  // namespace win

namespace {

/// A path as Win32 takes it, and whether it ended in a separator (then only a folder will do).
struct NativePath {
    std::wstring path;
    bool folderMeant = false;
};

NativePath toNative(const std::string& path)
{
    const bool folderMeant = !path.empty() && (path.back() == '\\' || path.back() == '/');
    return {win::nativePath(path), folderMeant};
}

// For the questions that answer with a result: a name that is not UTF-8 names nothing.
std::optional<NativePath> tryNative(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    try {
        return toNative(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

FileError systemError(const std::string& path, DWORD error)
{
    return FileError(path, win::errorText(error));
}

class Handle final {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) noexcept
        : m_handle(handle)
    {
    }
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, INVALID_HANDLE_VALUE);
        }
        return *this;
    }

    bool valid() const noexcept { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const noexcept { return m_handle; }
    bool close() noexcept
    {
        const HANDLE handle = std::exchange(m_handle, INVALID_HANDLE_VALUE);
        return handle == INVALID_HANDLE_VALUE || handle == nullptr || CloseHandle(handle) != 0;
    }

private:
    HANDLE m_handle;
};

class FindHandle final {
public:
    explicit FindHandle(HANDLE handle) noexcept
        : m_handle(handle)
    {
    }
    ~FindHandle()
    {
        if (valid())
            FindClose(m_handle);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    bool valid() const noexcept { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const noexcept { return m_handle; }

private:
    HANDLE m_handle;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Backup semantics let a folder be opened too, so that it can be told apart from a file.
Handle openEntry(const std::wstring& path, DWORD access, DWORD flags = 0)
{
    return Handle(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

bool isLink(DWORD attributes, DWORD reparseTag)
{
    // A reparse point whose tag cannot be read is taken for a link: it is never followed then.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag));
}

struct Entry {
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    bool link = false;

    bool exists() const { return attributes != INVALID_FILE_ATTRIBUTES; }
    bool directory() const { return exists() && (attributes & FILE_ATTRIBUTE_DIRECTORY); }
};

Entry entryAt(const std::wstring& path)
{
    Entry entry{GetFileAttributesW(path.c_str())};
    if (entry.exists() && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // The listing of the entry itself carries its reparse tag.
        WIN32_FIND_DATAW data;
        const FindHandle find(
            FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
        entry.link = isLink(entry.attributes, find.valid() ? data.dwReserved0 : 0);
    }
    return entry;
}

Entry entryAt(const std::optional<NativePath>& path)
{
    return path ? entryAt(path->path) : Entry{};
}

constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN
    | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM
    | FILE_ATTRIBUTE_TEMPORARY;

bool setAttributes(const std::wstring& path, DWORD attributes)
{
    attributes &= kSettableAttributes;
    return SetFileAttributesW(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool sameName(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

bool isBelow(std::wstring_view inner, std::wstring_view outer)
{
    return inner.size() > outer.size() && inner[outer.size()] == L'\\'
        && sameName(inner.substr(0, outer.size()), outer);
}

}  // namespace

namespace win {

bool listEntries(const std::wstring& folder, const std::function<bool(const ListedEntry&)>& found)
{
    WIN32_FIND_DATAW data;
    std::wstring pattern = folder;
    if (pattern.empty() || pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    const FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
    if (!find.valid())
        return false;
    ListedEntry entry;
    do {
        entry.name = data.cFileName;
        if (entry.name == L"." || entry.name == L"..")
            continue;
        entry.attributes = data.dwFileAttributes;
        entry.link = isLink(data.dwFileAttributes, data.dwReserved0);
        if (!found(entry))
            break;
    } while (FindNextFileW(find.get(), &data));
    return true;
}

}  // namespace win

bool WinFileSystem::directoryExists(const std::string& path) const
{
    return entryAt(tryNative(path)).directory();
}

bool WinFileSystem::fileExists(const std::string& path) const
{
    const std::optional<NativePath> native = tryNative(path);
    const Entry entry = entryAt(native);
    return entry.exists() && !entry.directory() && !native->folderMeant;
}

EntryKind WinFileSystem::entryKind(const std::string& path) const
{
    const std::optional<NativePath> native = tryNative(path);
    const Entry entry = entryAt(native);
    if (!entry.exists() || (native->folderMeant && !entry.directory()))
        return EntryKind::None;
    // A trailing separator goes through a link, as it does on Linux.
    if (entry.link && !native->folderMeant)
        return EntryKind::Link;
    if (entry.directory())
        return EntryKind::Directory;
    return entry.attributes & FILE_ATTRIBUTE_DEVICE ? EntryKind::Other : EntryKind::File;
}

bool WinFileSystem::createDirectory(const std::string& path)
{
    // The parent's access is inherited, which keeps a folder in the user's profile private.
    const std::optional<NativePath> native = tryNative(path);
    return native && CreateDirectoryW(native->path.c_str(), nullptr) != 0;
}

MoveResult WinFileSystem::moveFolder(const std::string& from, const std::string& to)
{
    const std::optional<NativePath> source = tryNative(from);
    if (!entryAt(source).directory())
        return MoveResult::SourceMissing;
    const std::optional<NativePath> target = tryNative(to);
    // Windows reports a move into the folder itself as a sharing violation; that is no use.
    if (!target || isBelow(target->path, source->path))
        return MoveResult::Failed;

    if (MoveFileExW(source->path.c_str(), target->path.c_str(), 0))
        return MoveResult::Moved;
    const DWORD error = GetLastError();
    const bool sourceThere = entryAt(source->path).directory();
    switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return MoveResult::TargetExists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
        if (!sourceThere)
            return MoveResult::SourceMissing;
        // A case-only rename names the source itself as the target.
        if (entryAt(target->path).exists() && !sameName(source->path, target->path))
            return MoveResult::TargetExists;
        return MoveResult::InUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        // Also reported when the target's parent folder is missing; that is no missing source.
        return sourceThere ? MoveResult::Failed : MoveResult::SourceMissing;
    default:
        return MoveResult::Failed;
    }
}

bool WinFileSystem::moveFile(const std::string& from, const std::string& to)
{
    // Folders must go through moveFolder; a link to a folder is no folder.
    const std::optional<NativePath> source = tryNative(from);
    const std::optional<NativePath> target = tryNative(to);
    const Entry entry = entryAt(source);
    if (!target || !entry.exists() || source->folderMeant || (entry.directory() && !entry.link))
        return false;
    return MoveFileExW(source->path.c_str(), target->path.c_str(), 0) != 0;
}

bool WinFileSystem::deleteFile(const std::string& path)
{
    const std::optional<NativePath> native = tryNative(path);
    const Entry entry = entryAt(native);
    if (!entry.exists() || native->folderMeant)
        return false;
    if (entry.directory())
        return entry.link && RemoveDirectoryW(native->path.c_str());  // the link goes, not its target

    // DeleteFileW refuses a read-only file; the marks are put back if the delete still fails.
    const DWORD marks = entry.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (marks && !setAttributes(native->path, entry.attributes & ~marks))
        return false;
    if (DeleteFileW(native->path.c_str()))
        return true;
    if (marks)
        setAttributes(native->path, entry.attributes);
    return false;
}

void WinFileSystem::setHiddenSystem(const std::string& path)
{
    const std::optional<NativePath> native = tryNative(path);
    const Entry entry = entryAt(native);
    if (entry.exists())
        setAttributes(native->path, entry.attributes | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

bool WinFileSystem::removeDirectory(const std::string& path)
{
    const std::optional<NativePath> native = tryNative(path);
    const Entry entry = entryAt(native);
    return entry.directory() && !entry.link && RemoveDirectoryW(native->path.c_str());
}

namespace {

FileError tooLarge(const std::string& path, std::uint64_t maxBytes)
{
    return FileError(path, "file is larger than " + std::to_string(maxBytes) + " bytes");
}

// Reads to the end, stopping one byte beyond maxBytes: the file may grow while it is read.
std::string readToEnd(HANDLE file, const std::string& path, std::uint64_t size, std::uint64_t maxBytes)
{
    const std::uint64_t limit = maxBytes < std::numeric_limits<std::size_t>::max() ? maxBytes + 1 : maxBytes;
    std::string bytes(static_cast<std::size_t>(std::min(size + 1, limit)), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > maxBytes)
                throw tooLarge(path, maxBytes);
            const std::uint64_t grown = std::max<std::uint64_t>(bytes.size() * 2, 65536);
            bytes.resize(static_cast<std::size_t>(std::min(grown, limit)));
        }
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - used, 1U << 30));
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + used, wanted, &got, nullptr))
            throw systemError(path, GetLastError());
        if (got == 0)
            break;
        used += got;
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace

std::string WinFileSystem::readFile(const std::string& path, std::uint64_t maxBytes) const
{
    const NativePath native = toNative(path);
    if (native.folderMeant)
        throw FileError(path, "a folder is named where a file is expected");
    // The entry itself first: a link is never read through, as every write replaces it.
    Handle file = openEntry(native.path, GENERIC_READ, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file.valid())
        throw systemError(path, GetLastError());
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag))
        throw systemError(path, GetLastError());
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (isLink(tag.FileAttributes, tag.ReparseTag))
            throw FileError(path, "a link stands where a file is expected; it is not read");
        // A placeholder or compressed file: its filter serves the content only when it is
        // opened as usual.
        file.close();
        file = openEntry(native.path, GENERIC_READ);
        if (!file.valid())
            throw systemError(path, GetLastError());
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw FileError(path, "a folder stands where a file is expected");
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        throw FileError(path, "not a regular file (a pipe or device is never read)");

    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        throw systemError(path, GetLastError());
    const auto bytes = static_cast<std::uint64_t>(std::max<LONGLONG>(size.QuadPart, 0));
    if (bytes > maxBytes)
        throw tooLarge(path, maxBytes);
    return readToEnd(file.get(), path, bytes, maxBytes);
}

void WinFileSystem::writeFileAtomic(const std::string& path, std::string_view bytes, FileAccess)
{
    publish(path, bytes, true);
}

bool WinFileSystem::writeFileIfAbsent(const std::string& path, std::string_view bytes, FileAccess)
{
    return publish(path, bytes, false);
}

namespace {

std::wstring hex(std::uint64_t value, int digits)
{
    wchar_t text[20];
    std::swprintf(text, std::size(text), L"%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// Six characters after the target's name and a dot, like mkstemp's: a save that was killed is
// known by that form and its leftover removed under the folder's lock.
std::wstring uniqueSuffix()
{
    static std::atomic<std::uint64_t> counter{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // splitmix64 of the process, a counter and the time.
    std::uint64_t x = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32)
        ^ counter.fetch_add(1, std::memory_order_relaxed) ^ static_cast<std::uint64_t>(now.QuadPart) * 31;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    constexpr wchar_t kDigits[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::wstring suffix(6, L'0');
    for (wchar_t& c : suffix) {
        c = kDigits[x % 36];
        x /= 36;
    }
    return suffix;
}

/// A temporary file that is closed and deleted again unless it was renamed into place.
class TempFile final {
public:
    /// Beside the target, so that the rename stays on its volume.
    TempFile(const std::wstring& folder, std::wstring_view name)
    {
        for (int attempt = 0; attempt < 100 && !m_file.valid(); ++attempt) {
            m_path = folder + L"." + std::wstring(name) + L"." + uniqueSuffix();
            m_file = Handle(
                CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            m_error = m_file.valid() ? ERROR_SUCCESS : GetLastError();
            if (m_error != ERROR_FILE_EXISTS && m_error != ERROR_ALREADY_EXISTS)
                break;
        }
        if (!m_file.valid())
            m_path.clear();
    }
    ~TempFile()
    {
        m_file.close();
        if (!m_path.empty())
            DeleteFileW(m_path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    DWORD creationError() const noexcept { return m_error; }
    const std::wstring& path() const noexcept { return m_path; }

    /// Writes, flushes and closes; the last error tells why when it returns false.
    bool write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
            if (!WriteFile(m_file.get(), bytes.data(), chunk, &written, nullptr))
                return false;
            if (written == 0) {
                SetLastError(ERROR_WRITE_FAULT);  // would otherwise loop for ever
                return false;
            }
            bytes.remove_prefix(written);
        }
        return FlushFileBuffers(m_file.get()) && m_file.close();
    }

    /// The file now lives under another name and must not be deleted.
    void release() noexcept { m_path.clear(); }

private:
    std::wstring m_path;
    Handle m_file;
    DWORD m_error = ERROR_SUCCESS;
};

bool heldForAMoment(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

bool WinFileSystem::publish(const std::string& path, std::string_view bytes, bool replace)
{
    const NativePath target = toNative(path);
    const std::size_t cut = target.path.rfind(L'\\');
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : target.path.substr(0, cut + 1);
    const std::wstring_view name = std::wstring_view(target.path).substr(folder.size());
    const Entry old = entryAt(target.path);
    if (target.folderMeant || name.empty() || (replace && old.directory()))
        throw FileError(path, "a folder stands where a file is expected");

    TempFile temp(folder, name);
    if (temp.path().empty())
        throw systemError(path, temp.creationError());
    if (!temp.write(bytes))
        throw systemError(path, GetLastError());

    // MoveFileExW will not replace a read-only file.
    const bool readOnly = replace && old.exists() && (old.attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly && !setAttributes(target.path, old.attributes & ~FILE_ATTRIBUTE_READONLY))
        throw systemError(path, GetLastError());
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    // A virus scanner or indexer that has just opened the old file lets go of it soon.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(temp.path().c_str(), target.path.c_str(), flags)) {
            temp.release();
            return true;
        }
        const DWORD error = GetLastError();
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            return false;
        if (!replace || attempt == kAttempts || !heldForAMoment(error)) {
            if (readOnly)
                setAttributes(target.path, old.attributes);
            throw systemError(path, error);
        }
        Sleep(50U << (attempt - 1));
    }
}

namespace {

// The Restart Manager is asked about this many files at most; a large tree would take too long.
constexpr std::size_t kMostFilesAsked = 300;

// The files inside a folder, depth first, without going through links.
std::vector<std::wstring> filesInside(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders{folder};
    while (!folders.empty() && files.size() < kMostFilesAsked) {
        const std::wstring current = std::move(folders.back());
        folders.pop_back();
        win::listEntries(current, [&](const win::ListedEntry& entry) {
            if (entry.link)
                return true;
            std::wstring path = current + L"\\" + entry.name;
            if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
                folders.push_back(std::move(path));
            else
                files.push_back(std::move(path));
            return files.size() < kMostFilesAsked;
        });
    }
    return files;
}

// The Restart Manager is given the usual form of a path where that names the same file.
std::wstring usualForm(const std::wstring& native)
{
    std::wstring plain;
    if (native.starts_with(L"\\\\?\\UNC\\"))
        plain = L"\\\\" + native.substr(8);
    else if (native.starts_with(L"\\\\?\\"))
        plain = native.substr(4);
    else
        return native;
    if (plain.size() >= MAX_PATH)
        return native;
    // The usual form drops dots and spaces that end a name.
    for (std::size_t end = plain.find(L'\\'); end != std::wstring::npos; end = plain.find(L'\\', end + 1))
        if (end > 0 && (plain[end - 1] == L'.' || plain[end - 1] == L' '))
            return native;
    if (plain.back() == L'.' || plain.back() == L' ')
        return native;
    return plain;
}

// The image's base name, when the process is still the one the Restart Manager saw.
std::string imageName(const RM_UNIQUE_PROCESS& unique)
{
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, unique.dwProcessId));
    if (!process.valid())
        return {};
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)
        || CompareFileTime(&created, &unique.ProcessStartTime) != 0)
        return {};
    std::wstring image(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(image.size());
        if (QueryFullProcessImageNameW(process.get(), 0, image.data(), &size)) {
            image.resize(size);
            try {
                return win::narrow(image.substr(image.find_last_of(L'\\') + 1));
            } catch (const FileError&) {
                return {};
            }
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return {};
        image.resize(image.size() * 4);
    }
    return {};
}

}  // namespace

std::vector<FolderUser> WinFileSystem::folderUsers(const std::string& folder)
{
    // Where the Restart Manager cannot tell (Wine, a service that is not running), nobody is named.
    const std::optional<NativePath> native = tryNative(folder);
    if (!native)
        return {};
    std::vector<std::wstring> files = filesInside(native->path);
    if (files.empty())
        return {};
    std::vector<LPCWSTR> names;
    for (std::wstring& file : files) {
        file = usualForm(file);
        names.push_back(file.c_str());
    }

    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS)
        return {};
    struct SessionEnd {
        DWORD session;
        ~SessionEnd() { RmEndSession(session); }
    } const end{session};
    if (RmRegisterResources(session, static_cast<UINT>(names.size()), names.data(), 0, nullptr, 0, nullptr)
        != ERROR_SUCCESS)
        return {};

    std::vector<RM_PROCESS_INFO> processes;
    for (int attempt = 0;; ++attempt) {
        UINT needed = 0;
        UINT count = static_cast<UINT>(processes.size());
        DWORD reasons = 0;
        const DWORD result
            = RmGetList(session, &needed, &count, processes.empty() ? nullptr : processes.data(), &reasons);
        if (result == ERROR_SUCCESS) {
            processes.resize(std::min<std::size_t>(count, processes.size()));
            break;
        }
        // More programs may open the files between the two calls.
        if (result != ERROR_MORE_DATA || attempt == 3)
            return {};
        processes.resize(needed + 4);
    }

    std::vector<FolderUser> users;
    for (const RM_PROCESS_INFO& info : processes) {
        FolderUser user{static_cast<long>(info.Process.dwProcessId), imageName(info.Process)};
        if (user.name.empty()) {
            try {
                user.name = win::narrow(info.strAppName);
            } catch (const FileError&) {
            }
        }
        users.push_back(std::move(user));
    }
    std::sort(users.begin(), users.end(), [](const FolderUser& a, const FolderUser& b) { return a.pid < b.pid; });
    users.erase(std::unique(users.begin(), users.end(),
                            [](const FolderUser& a, const FolderUser& b) { return a.pid == b.pid; }),
                users.end());
    return users;
}

// No access right is taken on Windows: the shell's refusal to open a name ending in dots is the
// lock. The System attribute is what a disguise needs (the shell reads a folder's desktop.ini only
// then), so it is what withdrawing sets, and it stands for both withdrawn and marked.
WithdrawResult WinFileSystem::withdrawAccess(const std::string& folder)
{
    const std::optional<NativePath> native = tryNative(folder);
    const Entry entry = entryAt(native);
    if (!entry.directory())
        return WithdrawResult::Failed;
    if ((entry.attributes & FILE_ATTRIBUTE_SYSTEM)
        || setAttributes(native->path, entry.attributes | FILE_ATTRIBUTE_SYSTEM))
        return WithdrawResult::Withdrawn;
    return WithdrawResult::Failed;
}

bool WinFileSystem::restoreAccess(const std::string& folder)
{
    const std::optional<NativePath> native = tryNative(folder);
    const Entry entry = entryAt(native);
    if (!entry.directory())
        return false;
    return !(entry.attributes & FILE_ATTRIBUTE_SYSTEM)
        || setAttributes(native->path, entry.attributes & ~FILE_ATTRIBUTE_SYSTEM);
}

FolderAccess WinFileSystem::folderAccess(const std::string& folder) const
{
    const Entry entry = entryAt(tryNative(folder));
    const bool system = entry.directory() && (entry.attributes & FILE_ATTRIBUTE_SYSTEM);
    return {system, system};
}

LockRefusal WinFileSystem::lockRefusal(const std::string& folder, const std::string& /*lockedName*/)
{
    // The rename and the attribute say the rest: Windows gives no owner or mode to check first.
    return entryAt(tryNative(folder)).directory() ? LockRefusal::None : LockRefusal::NotFound;
}

std::string WinFileSystem::fileNameFromAnsi(std::string_view ansiName) const
{
    constexpr unsigned kGbk = 936;
    bool ok = true;
    std::string name = win::fromCodePage(ansiName, kGbk, &ok);
    if (ok)
        return name;
    // The bytes are no UTF-8 either: the message shows them as hex where they are not ASCII.
    std::string shown;
    for (const char c : ansiName) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    throw FileError(shown, "not a name in the GBK code page");
}

namespace {

class MutexFolderLock final : public FolderLock {
public:
    explicit MutexFolderLock(HANDLE mutex)
        : m_mutex(mutex)
    {
    }
    ~MutexFolderLock() override
    {
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
    }
    MutexFolderLock(const MutexFolderLock&) = delete;
    MutexFolderLock& operator=(const MutexFolderLock&) = delete;

private:
    HANDLE m_mutex;
};

// The folder's full path as the system resolves it, so that every spelling of it (case,
// separators, a short name, a junction on the way) gives the same lock.
std::wstring resolvedPath(HANDLE folder, const std::wstring& fallback)
{
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            break;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
    return fallback;
}

std::wstring upperCase(const std::wstring& text)
{
    std::wstring upper(text.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                                     upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return length == static_cast<int>(text.size()) ? upper : text;
}

// FNV-1a: the same in every process and every build, unlike std::hash.
std::uint64_t stableHash(const std::wstring& text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const wchar_t c : text) {
        for (const unsigned byte : {static_cast<unsigned>(c) & 0xffU, (static_cast<unsigned>(c) >> 8) & 0xffU}) {
            hash ^= byte;
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

}  // namespace

std::unique_ptr<FolderLock> WinFileSystem::lockFolder(const std::string& folder)
{
    const NativePath native = toNative(folder);
    const Handle handle = openEntry(native.path, FILE_READ_ATTRIBUTES);
    if (!handle.valid())
        throw systemError(folder, GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info))
        throw systemError(folder, GetLastError());
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw systemError(folder, ERROR_DIRECTORY);

    // A named mutex rather than a lock on a file: the files in the folder are replaced by
    // rename, and a crashed holder's mutex is abandoned instead of staying taken.
    const std::wstring name
        = L"Local\\Cindermoor-folder-" + hex(stableHash(upperCase(resolvedPath(handle.get(), native.path))), 16);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex)
        throw systemError(folder, GetLastError());
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        const DWORD error = waited == WAIT_FAILED ? GetLastError() : ERROR_TIMEOUT;
        CloseHandle(mutex);
        throw systemError(folder, error);
    }
    return std::make_unique<MutexFolderLock>(mutex);
}

std::string WinFileSystem::fileStamp(const std::string& path) const
{
    const std::optional<NativePath> native = tryNative(path);
    if (!native)
        return {};
    const Handle file = openEntry(native->path, FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info))
        return {};
    // A replacement is another file (another index); a rewrite changes the time or the size.
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%lx%08lx:%lx%08lx:%lx:%lx%08lx", info.nFileSizeHigh, info.nFileSizeLow,
                  info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime, info.dwVolumeSerialNumber,
                  info.nFileIndexHigh, info.nFileIndexLow);
    return stamp;
}

std::vector<std::string> WinFileSystem::listFolder(const std::string& folder) const
{
    std::vector<std::string> names;
    const std::optional<NativePath> native = tryNative(folder);
    if (!native)
        return names;
    win::listEntries(native->path, [&](const win::ListedEntry& entry) {
        try {
            names.push_back(win::narrow(entry.name));
        } catch (const FileError&) {
            // A name with an unpaired surrogate has no UTF-8 form, so no path could name it.
        }
        return true;
    });
    return names;
}

void WinFileSystem::beginMoveBatch()
{
    // Nothing to keep for a batch: the system itself refuses to move a folder in use.
    ++m_batchDepth;
}

void WinFileSystem::endMoveBatch()
{
    if (m_batchDepth > 0)
        --m_batchDepth;
}

}  // namespace cm::platform
