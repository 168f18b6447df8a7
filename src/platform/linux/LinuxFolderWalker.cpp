/*
 * Walks a folder tree depth first without leaving the root's mount, handing each folder to a
 * FolderVisitor that decides whether to stop, skip or enter it. A stack of Pending entries carries
 * what statx showed for each folder when its parent was listed. Each popped entry is wrapped in a
 * Folder view for the visitor, then opened with O_NOFOLLOW and listed. The listing collects
 * possible subfolder names and notes whether the watched file stands there as a regular file; if
 * it does, the visitor is asked again before any children are pushed. Children are looked at
 * relative to the open parent, and links, non-folders and other mounts are dropped.
 */
#include "platform/FolderWalker.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/linux/LinuxFileSystem.h"

namespace cm::platform {

namespace {

// A folder waiting its turn: what statx showed when its parent was listed.
struct Pending {
    std::string path;
    // Offset in path where the folder's own name begins, so that name() can return a view instead
    // of a copy.
    std::size_t nameStart = 0;
    uid_t owner = 0;
    mode_t mode = 0;
    FolderIdentity identity;
};

// Without following a link or setting off an automount.
bool lookAt(int folder, const char* path, struct statx& info)
{
    // STATX_MNT_ID is requested here, but Mount only uses the mount id when stx_mask reports that
    // it was filled.
    return ::statx(folder, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                   STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MNT_ID, &info)
        == 0;
}

Pending pendingOf(std::string path, std::size_t nameStart, const struct statx& info)
{
    return {std::move(path),
            nameStart,
            info.stx_uid,
            info.stx_mode,
            {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino}};
}

// The root's mount. A bind mount shows the same device as what it mounts, so only the mount id
// tells it apart; kernels before 5.8 give none, and there the device is all that is compared.
class Mount {
public:
    explicit Mount(const struct statx& root)
        : m_device(makedev(root.stx_dev_major, root.stx_dev_minor))
        , m_id(root.stx_mask & STATX_MNT_ID ? std::optional<std::uint64_t>(root.stx_mnt_id) : std::nullopt)
    {
    }

    bool holds(const struct statx& folder) const
    {
        if (makedev(folder.stx_dev_major, folder.stx_dev_minor) != m_device)
            return false;
        // With no root id, a device match is enough; with one, a child that lacks an id counts as
        // another mount.
        return !m_id || ((folder.stx_mask & STATX_MNT_ID) != 0 && folder.stx_mnt_id == *m_id);
    }

private:
    dev_t m_device;
    std::optional<std::uint64_t> m_id;
};

std::size_t nameStartOf(const std::string& path)
{
    // The search starts before the last character, so a single trailing slash is not taken as the
    // separator: "/home/u/docs" gives 8, where "docs" starts, and "/" gives 1, an empty name.
    const std::size_t slash = path.rfind('/', path.size() > 1 ? path.size() - 2 : 0);
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string below(const std::string& folder, const char* name)
{
    std::string path = folder;
    // A slash is added only when missing, so "/" and "x" give "/x", not "//x".
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// The visitor's view of one Pending entry. It borrows that entry, so it must not outlive the loop
// iteration that made it.
class Folder final : public WalkedFolder {
public:
    Folder(const Pending& pending, uid_t user)
        : m_pending(pending)
        , m_user(user)
    {
    }

    const std::string& path() const override { return m_pending.path; }
    std::string_view name() const override { return std::string_view(m_pending.path).substr(m_pending.nameStart); }
    bool ownedByUser() const override { return m_pending.owner == m_user; }
    bool withdrawn() const override { return (m_pending.mode & 07777) == 0; }

    bool marked() const override
    {
        // Looked up once and only on demand, since it lists the folder's extended attributes;
        // later calls reuse the cached answer.
        if (!m_marked)
            m_marked = LinuxFileSystem().folderAccess(m_pending.path).marked;
        return *m_marked;
    }

    std::optional<FolderIdentity> identity() const override { return m_pending.identity; }

    std::optional<std::string> readFile(std::string_view name, std::uint64_t maxBytes) const override
    {
        const std::string path = below(m_pending.path, std::string(name).c_str());
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        std::optional<std::string> bytes;
        struct stat info {};
        // Nothing is returned for links, non-regular entries or files above maxBytes; a read that
        // stops early keeps only the bytes that arrived.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= maxBytes) {
            std::string text(static_cast<std::size_t>(info.st_size), '\0');
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
                if (got <= 0)
                    break;
                done += static_cast<std::size_t>(got);
            }
            text.resize(done);
            bytes = std::move(text);
        }
        ::close(fd);
        return bytes;
    }

private:
    const Pending& m_pending;
    uid_t m_user;
    mutable std::optional<bool> m_marked;
};

bool isRegularAt(int folder, const dirent* entry)
{
    // d_type is trusted when the file system fills it in; otherwise an fstatat that does not
    // follow links decides.
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type == DT_REG;
    struct stat info {};
    return ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

class LinuxFolderWalker final : public FolderWalker {
public:
    WalkEnd walk(const std::string& root, std::string_view watchedFile, FolderVisitor& visitor) override
    {
        struct statx info {};
        if (!lookAt(AT_FDCWD, root.c_str(), info))
            return WalkEnd::RootMissing;
        if (!S_ISDIR(info.stx_mode))
            return WalkEnd::RootNotFolder;
        const Mount mount(info);
        const uid_t user = ::geteuid();

        // The vector is used as a stack, which makes the walk depth first. The root's entry comes
        // from the same statx as the mount.
        std::vector<Pending> pending{pendingOf(root, nameStartOf(root), info)};
        std::vector<std::string> names;
        while (!pending.empty()) {
            // Copied out before pop_back, because folder keeps a reference to it for the rest of
            // this iteration.
            const Pending current = std::move(pending.back());
            pending.pop_back();
            const Folder folder(current, user);
            const WalkStep met = visitor.meet(folder);
            if (met == WalkStep::Stop)
                return WalkEnd::Stopped;
            if (met == WalkStep::Skip)
                continue;

            // O_NOFOLLOW: a folder swapped for a link since it was listed is not followed.
            const int fd = ::open(current.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // On success fdopendir takes over fd, so the later closedir closes it; on failure fd
            // is closed here.
            DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
            if (!dir) {
                if (fd >= 0)
                    ::close(fd);
                visitor.unreadable(folder);
                continue;
            }
            names.clear();
            bool holdsWatched = false;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                // Names with DT_UNKNOWN are kept as well; the statx below drops those that are not
                // folders.
                if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)
                    names.emplace_back(name);
                if (name == watchedFile && isRegularAt(fd, entry))
                    holdsWatched = true;
            }
            // Skip or Stop from holdsWatchedFile keeps the children from being pushed; Stop also
            // ends the walk once the directory is closed.
            WalkStep inside = WalkStep::Enter;
            if (holdsWatched)
                inside = visitor.holdsWatchedFile(folder);
            if (inside == WalkStep::Enter) {
                // Reversed, so that the folders are met in the order the listing gave them.
                for (auto name = names.rbegin(); name != names.rend(); ++name) {
                    struct statx child {};
                    // Checked against the open parent without following links, so a link to a
                    // folder or a mount below the root is never entered.
                    if (!lookAt(fd, name->c_str(), child) || !S_ISDIR(child.stx_mode) || !mount.holds(child))
                        continue;
                    std::string path = below(current.path, name->c_str());
                    // For "/a" and "b" the path "/a/b" has size 4, so the name starts at 3.
                    const std::size_t start = path.size() - name->size();
                    pending.push_back(pendingOf(std::move(path), start, child));
                }
            }
            ::closedir(dir);
            if (inside == WalkStep::Stop)
                return WalkEnd::Stopped;
        }
        return WalkEnd::Done;
    }
};

}  // namespace

std::unique_ptr<FolderWalker> createFolderWalker()
{
    return std::make_unique<LinuxFolderWalker>();
}

}  // namespace cm::platform
