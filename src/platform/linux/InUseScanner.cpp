#include "platform/linux/InUseScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstddef>
#include <string_view>
#include <utility>

#include "platform/linux/FdGuard.h"

namespace cm::platform::linux_fs {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

class DirGuard final {
public:
    explicit DirGuard(DIR* dir) noexcept
        : m_dir(dir)
    {
    }
    ~DirGuard()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    DirGuard(const DirGuard&) = delete;
    DirGuard& operator=(const DirGuard&) = delete;
    DIR* get() const noexcept { return m_dir; }

private:
    DIR* m_dir;
};

bool readLinkAt(int dirFd, const char* name, std::string& target)
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(dirFd, name, buffer.data(), buffer.size());
        if (length < 0)
            return false;
        // A full buffer may mean the link was cut short.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            target = std::move(buffer);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Files under /proc report a size of 0, so read until the end instead of trusting fstat.
bool readWholeAt(int dirFd, const char* name, std::string& bytes)
{
    const FdGuard fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    bytes.clear();
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

bool isNumber(const char* name)
{
    if (*name == '\0')
        return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// The first number of the "Uid:" line is the real uid.
bool realUidFromStatus(std::string_view status, uid_t& uid)
{
    std::size_t at = status.starts_with("Uid:") ? 0 : status.find("\nUid:");
    if (at == std::string_view::npos)
        return false;
    at = status.find(':', at) + 1;
    while (at < status.size() && (status[at] == ' ' || status[at] == '\t'))
        ++at;
    const char* const end = status.data() + status.size();
    const auto parsed = std::from_chars(status.data() + at, end, uid);
    return parsed.ec == std::errc() && parsed.ptr != status.data() + at;
}

void addPath(std::vector<std::string>& paths, std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return;  // sockets, pipes, anonymous memory and the like
    if (path.ends_with(kDeletedSuffix))
        path.remove_suffix(kDeletedSuffix.size());
    // Consecutive map lines mostly name the same file; skip repeats early.
    if (!paths.empty() && paths.back() == path)
        return;
    paths.emplace_back(path);
}

// The kernel writes a line break in a mapped file's name as "\\012" and nothing else escaped, so a
// name with that text is ambiguous: both readings count.
void addMappedPath(std::vector<std::string>& paths, std::string_view path)
{
    constexpr std::string_view kEscapedNewline = "\\012";
    addPath(paths, path);
    if (path.find(kEscapedNewline) == std::string_view::npos)
        return;
    std::string decoded;
    for (std::size_t at = 0; at < path.size();) {
        if (path.substr(at, kEscapedNewline.size()) == kEscapedNewline) {
            decoded += '\n';
            at += kEscapedNewline.size();
        } else {
            decoded += path[at++];
        }
    }
    addPath(paths, decoded);
}

// A line reads "address perms offset dev inode [path]"; the path may contain spaces.
void addMappedFiles(std::vector<std::string>& paths, std::string_view maps)
{
    while (!maps.empty()) {
        const std::size_t newline = maps.find('\n');
        std::string_view line = maps.substr(0, newline);
        maps.remove_prefix(newline == std::string_view::npos ? maps.size() : newline + 1);

        bool complete = true;
        for (int field = 0; field < 5 && complete; ++field) {
            const std::size_t space = line.find(' ');
            complete = space != std::string_view::npos;
            line.remove_prefix(complete ? space + 1 : line.size());
        }
        const std::size_t start = line.find_first_not_of(' ');
        if (complete && start != std::string_view::npos)
            addMappedPath(paths, line.substr(start));
    }
}

// The "Name:" line, the program's short name.
std::string nameFromStatus(std::string_view status)
{
    std::size_t at = status.starts_with("Name:") ? 0 : status.find("\nName:");
    if (at == std::string_view::npos)
        return {};
    at = status.find(':', at) + 1;
    while (at < status.size() && (status[at] == ' ' || status[at] == '\t'))
        ++at;
    const std::size_t end = status.find('\n', at);
    return std::string(status.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

void addProcess(std::vector<std::string>& paths, int pidFd, bool withWorkingFolder)
{
    std::string text;
    if (withWorkingFolder && readLinkAt(pidFd, "cwd", text))
        addPath(paths, text);

    const int fdDirFd = ::openat(pidFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirFd >= 0) {
        const DirGuard fdDir(::fdopendir(fdDirFd));
        if (!fdDir.get()) {
            ::close(fdDirFd);
        } else {
            while (const dirent* entry = ::readdir(fdDir.get())) {
                if (isNumber(entry->d_name) && readLinkAt(fdDirFd, entry->d_name, text))
                    addPath(paths, text);
            }
        }
    }

    if (readWholeAt(pidFd, "maps", text))
        addMappedFiles(paths, text);
}

}  // namespace

InUseScanner InUseScanner::scan()
{
    return scan("/proc", ::getuid(), ::getpid());
}

InUseScanner InUseScanner::scan(const std::string& procRoot, uid_t realUid, pid_t ownPid)
{
    std::vector<FolderUser> programs;
    std::vector<std::pair<std::string, std::size_t>> held;
    // Without a process table nothing can be seen in use; moves then go ahead as they would
    // on a system without the check.
    const DirGuard proc(::opendir(procRoot.c_str()));
    if (!proc.get())
        return InUseScanner(std::move(programs), std::move(held));
    std::vector<std::string> paths;

    std::string status;
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!isNumber(entry->d_name))
            continue;
        // Processes come and go while we read; whatever cannot be read is skipped.
        const FdGuard pidFd(::openat(::dirfd(proc.get()), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (pidFd.get() < 0)
            continue;
        uid_t uid = 0;
        if (!readWholeAt(pidFd.get(), "status", status) || !realUidFromStatus(status, uid) || uid != realUid)
            continue;
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        paths.clear();
        addProcess(paths, pidFd.get(), pid != ownPid);
        if (paths.empty())
            continue;
        programs.push_back({pid, nameFromStatus(status)});
        for (std::string& path : paths)
            held.emplace_back(std::move(path), programs.size() - 1);
    }
    return InUseScanner(std::move(programs), std::move(held));
}

InUseScanner::InUseScanner(std::vector<std::string> paths)
    : InUseScanner({}, {})
{
    m_paths = std::move(paths);
    std::sort(m_paths.begin(), m_paths.end());
    m_paths.erase(std::unique(m_paths.begin(), m_paths.end()), m_paths.end());
}

InUseScanner::InUseScanner(std::vector<FolderUser> programs, std::vector<std::pair<std::string, std::size_t>> heldPaths)
    : m_programs(std::move(programs))
    , m_held(std::move(heldPaths))
{
    std::sort(m_held.begin(), m_held.end());
    m_paths.reserve(m_held.size());
    for (const auto& [path, program] : m_held)
        if (m_paths.empty() || m_paths.back() != path)
            m_paths.push_back(path);
}

std::vector<FolderUser> InUseScanner::users(const std::string& canonicalFolder) const
{
    std::vector<std::size_t> found;
    if (canonicalFolder.empty())
        return {};
    std::string prefix = canonicalFolder;
    if (prefix.back() != '/')
        prefix.push_back('/');
    for (auto it = std::lower_bound(m_held.begin(), m_held.end(), std::make_pair(canonicalFolder, std::size_t{0}));
         it != m_held.end() && (it->first == canonicalFolder || it->first.starts_with(prefix) || it->first < prefix);
         ++it) {
        if (it->first == canonicalFolder || it->first.starts_with(prefix))
            found.push_back(it->second);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<FolderUser> users;
    for (const std::size_t program : found)
        users.push_back(m_programs[program]);
    return users;
}

bool InUseScanner::isInUse(const std::string& canonicalFolder) const
{
    if (canonicalFolder.empty())
        return false;
    if (std::binary_search(m_paths.begin(), m_paths.end(), canonicalFolder))
        return true;
    // Everything below the folder sorts together right from folder + "/" on; siblings such as
    // "folder-2" or "folder.old" sort before it because '-' and '.' come before '/'.
    std::string prefix = canonicalFolder;
    if (prefix.back() != '/')
        prefix.push_back('/');
    const auto below = std::lower_bound(m_paths.begin(), m_paths.end(), prefix);
    return below != m_paths.end() && below->starts_with(prefix);
}

}  // namespace cm::platform::linux_fs
