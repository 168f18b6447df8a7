#include "platform/linux/LinuxFileSystem.h"

#include "platform/FileError.h"
#include "platform/linux/FdGuard.h"

#include <fcntl.h>
#include <iconv.h>
#include <dirent.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace cm::platform {

namespace {

int renameNoReplace(const char* from, const char* to)
{
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 28)
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    // Older C libraries lack the wrapper; the flag value is fixed by the kernel.
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1U));
#endif
}

FileError systemError(const std::string& path, int error)
{
    return FileError(path, std::strerror(error));
}

using linux_fs::FdGuard;

/// A temporary file that is closed and removed again unless it was renamed into place.
class TempFile final {
public:
    explicit TempFile(std::string pattern)
        : m_path(std::move(pattern))
        , m_fd(::mkostemp(m_path.data(), O_CLOEXEC))
    {
        if (m_fd < 0)
            m_path.clear();
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool created() const noexcept { return m_fd >= 0; }
    int fd() const noexcept { return m_fd; }
    const std::string& path() const noexcept { return m_path; }

    /// Closes the file; a failing close can mean the data never reached the disk.
    bool close() noexcept
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }
    /// The file now lives under another name and must not be removed.
    void release() noexcept { m_path.clear(); }

private:
    std::string m_path;
    int m_fd;
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;  // would otherwise loop for ever
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool LinuxFileSystem::directoryExists(const std::string& path) const
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool LinuxFileSystem::fileExists(const std::string& path) const
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

EntryKind LinuxFileSystem::entryKind(const std::string& path) const
{
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0)
        return EntryKind::None;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Directory;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Other;
}

namespace {

constexpr mode_t kPermissionBits = 07777;

// The kept mode, or nothing when the folder carries none (or an unreadable one). Attributes of
// the user namespace can be read only with read permission on the folder.
std::optional<mode_t> keptMode(const std::string& folder)
{
    char text[16] = {};
    const ssize_t length = ::getxattr(folder.c_str(), kModeAttribute, text, sizeof text - 1);
    if (length <= 0)
        return std::nullopt;
    mode_t mode = 0;
    const auto [end, ec] = std::from_chars(text, text + length, mode, 8);
    if (ec != std::errc() || end != text + length || mode > kPermissionBits)
        return std::nullopt;
    return mode;
}

// Whether the folder carries a kept mode. Listing names needs no permission on the folder,
// unlike reading a value.
bool hasKeptMode(const std::string& folder)
{
    std::string names(256, '\0');
    for (;;) {
        const ssize_t length = ::listxattr(folder.c_str(), names.data(), names.size());
        if (length >= 0) {
            names.resize(static_cast<std::size_t>(length));
            break;
        }
        if (errno != ERANGE)
            return false;
        const ssize_t needed = ::listxattr(folder.c_str(), nullptr, 0);
        if (needed < 0)
            return false;
        names.resize(static_cast<std::size_t>(needed) + 1);
    }
    const std::string_view wanted(kModeAttribute);
    for (std::string_view rest = names; !rest.empty();) {
        const std::string_view name = rest.substr(0, rest.find('\0'));
        if (name == wanted)
            return true;
        rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    }
    return false;
}

bool noAttributes(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// What a folder made now by this user would get.
mode_t defaultFolderMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0777 & ~mask;
}

}  // namespace

WithdrawResult LinuxFileSystem::withdrawAccess(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return WithdrawResult::Failed;
    // Root too: a folder of another user is that user's to lock.
    if (info.st_uid != ::geteuid())
        return WithdrawResult::NotOwner;
    const mode_t mode = info.st_mode & kPermissionBits;

    // Kept first: a crash before the chmod then leaves an open folder with a mark that the next
    // start sees. A mark that is there already holds the mode from before an interrupted unlock,
    // so it is never replaced. A folder its owner had closed keeps that too (mode 0), so that the
    // unlock gives it back closed.
    char text[16];
    const auto written = std::to_chars(text, text + sizeof text, static_cast<unsigned>(mode), 8);
    const auto keep = [&] {
        return ::setxattr(folder.c_str(), kModeAttribute, text, static_cast<std::size_t>(written.ptr - text),
                          XATTR_CREATE)
            == 0
            || errno == EEXIST || noAttributes(errno);
    };
    // Writing an attribute needs write permission, which a read-only or closed folder lacks.
    const bool kept
        = keep() || (errno == EACCES && ::chmod(folder.c_str(), mode | S_IRUSR | S_IWUSR | S_IXUSR) == 0 && keep());
    if (!kept) {
        const int error = errno;
        ::chmod(folder.c_str(), mode);
        return error == EPERM ? WithdrawResult::NotOwner : WithdrawResult::Failed;
    }
    if (::chmod(folder.c_str(), 0) != 0)
        return errno == EPERM ? WithdrawResult::NotOwner : WithdrawResult::Failed;
    return WithdrawResult::Withdrawn;
}

bool LinuxFileSystem::restoreAccess(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // The owner alone first, since the kept mode can only be read with read permission; nobody
    // else gets in before the mode is back.
    const bool withdrawn = (info.st_mode & kPermissionBits) == 0;
    if (withdrawn && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    const std::optional<mode_t> kept = keptMode(folder);
    if (!kept && !hasKeptMode(folder))
        return !withdrawn || ::chmod(folder.c_str(), defaultFolderMode()) == 0;

    const mode_t mode = kept.value_or(defaultFolderMode());
    if (::chmod(folder.c_str(), mode) != 0)
        return false;
    // Removed only once the mode is back: a crash in between leaves a mark that says what to do.
    // A read-only folder must be writable for a moment to lose it.
    if (::removexattr(folder.c_str(), kModeAttribute) != 0 && errno == EACCES
        && ::chmod(folder.c_str(), mode | S_IRUSR | S_IWUSR | S_IXUSR) == 0) {
        ::removexattr(folder.c_str(), kModeAttribute);
        ::chmod(folder.c_str(), mode);
    }
    return true;
}

namespace {

// Immutable or append-only: neither the folder nor an entry of a folder so marked can be renamed.
// Unknown where the flags cannot be read (a closed folder, a file system without them).
bool unchangeable(const std::string& folder)
{
    const FdGuard fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    int flags = 0;
    return fd.get() >= 0 && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0
        && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

bool isMountRoot(const std::string& folder, const struct stat& info, const struct stat& parent)
{
    if (info.st_dev != parent.st_dev)
        return true;
    // A bind mount of the same file system keeps the device: only the kernel's flag tells.
    struct statx extended {};
    return ::statx(AT_FDCWD, folder.c_str(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &extended) == 0
        && (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0
        && (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kNtfs3Magic = 0x7366746E;
constexpr long kCifsMagic = static_cast<long>(0xFF534D42);
constexpr long kSmb2Magic = static_cast<long>(0xFE534D42);
constexpr long kXfsMagic = 0x58465342;
constexpr long kF2fsMagic = static_cast<long>(0xF2F52010);
constexpr long kZfsMagic = 0x2FC12FC1;

enum class Rights { Kept, Lost, Unknown };

// What the folder's file system is known to do with modes and with names ending in dots.
Rights rightsOf(long type)
{
    switch (type) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case kXfsMagic:
    case kF2fsMagic:
    case kZfsMagic:
        return Rights::Kept;
    case MSDOS_SUPER_MAGIC:
    case kExfatMagic:
    case kNtfs3Magic:
    case kCifsMagic:
    case kSmb2Magic:
    case SMB_SUPER_MAGIC:
        return Rights::Lost;
    default:  // FUSE (NTFS, exFAT, sshfs) and the rest: only a try tells
        return Rights::Unknown;
    }
}

// Tries, on a hidden folder of its own beside the folder, what a lock will do: take every right
// away, and take a name ending in two dots. The try leaves nothing behind.
bool triedRightsAndName(const std::string& parent)
{
    std::string probe = parent + "/.cindermoor-try-XXXXXX";
    if (!::mkdtemp(probe.data()))
        return true;  // the parent refuses new entries: the rename will say so
    bool kept = ::chmod(probe.c_str(), 0) == 0;
    struct stat info {};
    kept = kept && ::stat(probe.c_str(), &info) == 0 && (info.st_mode & kPermissionBits) == 0;
    ::chmod(probe.c_str(), 0700);
    const std::string dotted = probe + "..";
    if (kept && renameNoReplace(probe.c_str(), dotted.c_str()) == 0) {
        // Some file systems take the name and drop the dots.
        kept = ::lstat(dotted.c_str(), &info) == 0 && ::lstat(probe.c_str(), &info) != 0;
        if (::rmdir(dotted.c_str()) != 0)
            ::rmdir(probe.c_str());
        return kept;
    }
    ::rmdir(probe.c_str());
    return false;
}

}  // namespace

LockRefusal LinuxFileSystem::lockRefusal(const std::string& folder, const std::string& lockedName)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return LockRefusal::NotFound;
    if (info.st_uid != ::geteuid())
        return LockRefusal::OtherOwner;
    struct statvfs volume {};
    const bool volumeKnown = ::statvfs(folder.c_str(), &volume) == 0;
    if (volumeKnown && (volume.f_flag & ST_RDONLY) != 0)
        return LockRefusal::ReadOnly;

    std::string name = folder;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const auto cut = name.rfind('/');
    const std::string parent = cut == 0 ? std::string("/") : name.substr(0, cut);
    struct stat parentInfo {};
    if (cut == std::string::npos || ::stat(parent.c_str(), &parentInfo) != 0)
        return LockRefusal::NotFound;
    if (isMountRoot(name, info, parentInfo))
        return LockRefusal::MountPoint;
    if (unchangeable(name) || unchangeable(parent))
        return LockRefusal::NotPermitted;
    if (::access(parent.c_str(), W_OK | X_OK) != 0)
        return LockRefusal::ParentNotWritable;

    const std::string_view lockedLeaf = std::string_view(lockedName).substr(lockedName.rfind('/') + 1);
    const unsigned long longest = volumeKnown && volume.f_namemax > 0 ? volume.f_namemax : NAME_MAX;
    if (lockedLeaf.size() > longest)
        return LockRefusal::NameTooLong;

    struct statfs type {};
    if (::statfs(name.c_str(), &type) != 0)
        return LockRefusal::None;  // the lock itself will meet what is wrong
    switch (rightsOf(static_cast<long>(type.f_type))) {
    case Rights::Kept:
        return LockRefusal::None;
    case Rights::Lost:
        return LockRefusal::NoAccessRights;
    case Rights::Unknown:
        break;
    }
    // Only a file system that may lose them: the try costs a folder made and removed.
    return triedRightsAndName(parent) ? LockRefusal::None : LockRefusal::NoAccessRights;
}

FolderAccess LinuxFileSystem::folderAccess(const std::string& folder) const
{
    FolderAccess access;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return access;
    access.withdrawn = (info.st_mode & kPermissionBits) == 0;
    access.marked = hasKeptMode(folder);
    access.changed = info.st_ctim.tv_sec;
    return access;
}

bool LinuxFileSystem::createDirectory(const std::string& path)
{
    return !path.empty() && ::mkdir(path.c_str(), 0700) == 0;
}

MoveResult LinuxFileSystem::moveFolder(const std::string& from, const std::string& to)
{
    if (!directoryExists(from))
        return MoveResult::SourceMissing;

    const std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(from.c_str(), nullptr), &std::free);
    if (!canonical)
        return errno == ENOENT ? MoveResult::SourceMissing : MoveResult::Failed;
    if (isInUse(canonical.get()))
        return MoveResult::InUse;

    if (renameNoReplace(from.c_str(), to.c_str()) == 0)
        return MoveResult::Moved;
    switch (errno) {
    case EEXIST:
    case ENOTEMPTY:
        return MoveResult::TargetExists;
    case ENOENT:
        // Also reported when the target's parent folder is missing; that is no missing source.
        return directoryExists(from) ? MoveResult::Failed : MoveResult::SourceMissing;
    case EBUSY:
        return MoveResult::InUse;
    default:
        return MoveResult::Failed;
    }
}

const linux_fs::InUseScanner& LinuxFileSystem::snapshot(std::optional<linux_fs::InUseScanner>& fresh)
{
    if (m_batchDepth == 0)
        return fresh.emplace(linux_fs::InUseScanner::scan());
    if (!m_batchSnapshot)
        m_batchSnapshot = linux_fs::InUseScanner::scan();
    return *m_batchSnapshot;
}

bool LinuxFileSystem::isInUse(const std::string& canonicalFolder)
{
    std::optional<linux_fs::InUseScanner> fresh;
    return snapshot(fresh).isInUse(canonicalFolder);
}

std::vector<FolderUser> LinuxFileSystem::folderUsers(const std::string& folder)
{
    const std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(folder.c_str(), nullptr), &std::free);
    if (!canonical)
        return {};
    std::optional<linux_fs::InUseScanner> fresh;
    return snapshot(fresh).users(canonical.get());
}

namespace {

class FlockFolderLock final : public FolderLock {
public:
    explicit FlockFolderLock(int fd)
        : m_fd(fd)
    {
    }
    ~FlockFolderLock() override { ::close(m_fd); }  // closing releases the lock
    FlockFolderLock(const FlockFolderLock&) = delete;
    FlockFolderLock& operator=(const FlockFolderLock&) = delete;

private:
    int m_fd;
};

}  // namespace

std::unique_ptr<FolderLock> LinuxFileSystem::lockFolder(const std::string& folder)
{
    // A lock on the folder itself: files in it are replaced by rename, so a lock on one of them
    // would stay with the old file.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw systemError(folder, errno);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            throw systemError(folder, error);
        }
    }
    return std::make_unique<FlockFolderLock>(fd);
}

std::string LinuxFileSystem::fileStamp(const std::string& path) const
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":"
        + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

std::vector<std::string> LinuxFileSystem::listFolder(const std::string& folder) const
{
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

void LinuxFileSystem::beginMoveBatch()
{
    ++m_batchDepth;
}

void LinuxFileSystem::endMoveBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        m_batchSnapshot.reset();
}

bool LinuxFileSystem::moveFile(const std::string& from, const std::string& to)
{
    // Folders must go through moveFolder and its in-use check.
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return renameNoReplace(from.c_str(), to.c_str()) == 0;
}

bool LinuxFileSystem::deleteFile(const std::string& path)
{
    // unlink refuses directories on Linux (EISDIR), even for root.
    return ::unlink(path.c_str()) == 0;
}

void LinuxFileSystem::setHiddenSystem(const std::string&)
{
    // Linux has no such marks; hiding means a leading dot, which would rename the file.
}

bool LinuxFileSystem::removeDirectory(const std::string& path)
{
    return ::rmdir(path.c_str()) == 0;
}

std::string LinuxFileSystem::readFile(const std::string& path, std::uint64_t maxBytes) const
{
    // Without blocking (a FIFO in place of a file would wait for a writer for ever) and without
    // following a final link (every write replaces a link instead of writing through it).
    const FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ELOOP)
            throw FileError(path, "a symbolic link stands where a file is expected; it is not read");
        throw systemError(path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw systemError(path, errno);
    // A directory opens fine and its size says nothing; report what it is.
    if (S_ISDIR(info.st_mode))
        throw systemError(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw FileError(path, "not a regular file (a pipe, socket or device is never read)");

    const auto tooLarge = [&] { return FileError(path, "file is larger than " + std::to_string(maxBytes) + " bytes"); };
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    if (size > maxBytes)
        throw tooLarge();

    // One byte beyond maxBytes is enough to tell that the file grew past it while we read.
    const std::uint64_t limit = maxBytes < std::numeric_limits<std::size_t>::max() ? maxBytes + 1 : maxBytes;
    std::string bytes(static_cast<std::size_t>(size + 1), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > maxBytes)
                throw tooLarge();
            const std::uint64_t grown = std::max<std::uint64_t>(bytes.size() * 2, 65536);
            bytes.resize(static_cast<std::size_t>(std::min(grown, limit)));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(path, errno);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

void LinuxFileSystem::writeFileAtomic(const std::string& path, std::string_view bytes, FileAccess access)
{
    publish(path, bytes, access, true);
}

bool LinuxFileSystem::writeFileIfAbsent(const std::string& path, std::string_view bytes, FileAccess access)
{
    return publish(path, bytes, access, false);
}

bool LinuxFileSystem::publish(const std::string& path, std::string_view bytes, FileAccess access, bool replace)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    if (name.empty())
        throw systemError(path, EISDIR);

    // Same folder as the target, so that the final rename cannot cross file systems.
    TempFile temp(folder + "." + name + ".XXXXXX");
    if (!temp.created())
        throw systemError(path, errno);
    const mode_t mode = access == FileAccess::Shared ? 0644 : 0600;
    if (::fchmod(temp.fd(), mode) != 0 || !writeAll(temp.fd(), bytes) || ::fdatasync(temp.fd()) != 0 || !temp.close())
        throw systemError(path, errno);
    const int renamed
        = replace ? ::rename(temp.path().c_str(), path.c_str()) : renameNoReplace(temp.path().c_str(), path.c_str());
    if (renamed != 0) {
        if (!replace && errno == EEXIST)
            return false;
        throw systemError(path, errno);
    }
    temp.release();

    // Make the new name itself durable; the data is safe already, so a failure here is ignored.
    const FdGuard dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return true;
}

std::string LinuxFileSystem::fileNameFromAnsi(std::string_view ansiName) const
{
    std::string name(ansiName);
    if (isAscii(ansiName))
        return name;

    const iconv_t converter = ::iconv_open("UTF-8", "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return name;
    const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, &::iconv_close);

    // A GBK character of two bytes becomes at most three bytes of UTF-8.
    std::string converted(name.size() * 2, '\0');
    char* in = name.data();
    std::size_t inLeft = name.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* out = converted.data() + used;
        std::size_t outLeft = converted.size() - used;
        const std::size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        used = converted.size() - outLeft;
        if (result != static_cast<std::size_t>(-1))
            break;
        if (errno != E2BIG)
            return name;  // not GBK after all: keep the bytes as they are
        converted.resize(converted.size() * 2);
    }
    converted.resize(used);
    return converted;
}

}  // namespace cm::platform
