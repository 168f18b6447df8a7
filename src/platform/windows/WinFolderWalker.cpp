/*
 * Walks a folder tree depth first with an explicit stack of Pending entries, handing each folder
 * to a FolderVisitor that may stop the walk, skip the folder or enter it. Each entered folder is
 * listed once through win::listEntries: the listing gathers the child folders, leaving links out,
 * and notes whether the watched file lies there, in which case holdsWatchedFile gets a second say
 * on entering. A child's System attribute comes from its parent's listing and the root's from
 * folderAccess; Folder reports that one flag as both withdrawn and marked. Folder refers to the
 * current Pending and the UserSid, so it lives only within one step of the loop.
 */
#include "platform/FolderWalker.h"

#include <windows.h>
#include <aclapi.h>

#include <utility>
#include <vector>

#include "platform/FileError.h"
#include "platform/PathSeparator.h"
#include "platform/windows/WinFileSystem.h"
#include "platform/windows/WinText.h"

namespace cm::platform {

namespace {

// A folder waiting its turn: what the listing of its parent showed.
struct Pending {
    std::string path;
    std::size_t nameStart = 0;
    bool system = false;
};

std::size_t nameStartOf(const std::string& path)
{
    // The search starts before the last character, so a trailing separator is not taken as the cut
    // and stays in the name: "C:\a\b\" cuts at index 4 and gives 5, so the name is "b\"; "C:\"
    // finds no separator and gives 0, so the whole path is the name.
    const std::size_t cut = path.find_last_of("\\/", path.size() > 1 ? path.size() - 2 : 0);
    return cut == std::string::npos ? 0 : cut + 1;
}

std::string below(const std::string& folder, std::string_view name)
{
    // A separator is added only when the folder does not already end in one, so "C:\" plus "x"
    // gives "C:\x" rather than "C:\\x".
    std::string path = folder;
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        path += kPathSeparator;
    path += name;
    return path;
}

bool sameName(std::wstring_view a, std::wstring_view b)
{
    // TRUE makes the comparison ignore case, still ordinal, so no linguistic rules of any locale
    // apply.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

/// The user running the walk, as the owner of a folder names it.
class UserSid final {
public:
    UserSid()
    {
        // On any failure m_buffer stays or becomes empty, so sid() returns null and ownedBy
        // answers false for every folder.
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        // This first call only asks for the size; it fails by design and fills size.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_buffer.resize(size);
        if (size == 0 || !GetTokenInformation(token, TokenUser, m_buffer.data(), size, &size))
            m_buffer.clear();
        CloseHandle(token);
    }

    PSID sid() const
    {
        // The SID lies inside m_buffer, so the pointer holds only while this UserSid lives.
        return m_buffer.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(m_buffer.data())->User.Sid;
    }

private:
    std::vector<unsigned char> m_buffer;
};

bool ownedBy(const std::string& path, PSID user)
{
    // Every failure (no user, a path that is not valid UTF-8, a failed security query) answers
    // false, never throws.
    if (!user)
        return false;
    std::wstring native;
    try {
        native = win::nativePath(path);
    } catch (const FileError&) {
        return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    // owner points into descriptor, so the comparison must come before LocalFree.
    const bool same = owner && EqualSid(owner, user);
    LocalFree(descriptor);
    return same;
}

class Folder final : public WalkedFolder {
public:
    // Both references are kept, not copied: in walk, the Pending is the loop's current and the
    // user the walk's local, and both outlive the Folder.
    Folder(const Pending& pending, const UserSid& user)
        : m_pending(pending)
        , m_user(user)
    {
    }

    const std::string& path() const override { return m_pending.path; }
    std::string_view name() const override { return std::string_view(m_pending.path).substr(m_pending.nameStart); }

    bool ownedByUser() const override
    {
        // Ownership is asked once at most per folder, and only when the visitor wants it.
        if (!m_owned)
            m_owned = ownedBy(m_pending.path, m_user.sid());
        return *m_owned;
    }

    // See WinFileSystem: the System attribute is what a lock leaves on a folder.
    bool withdrawn() const override { return m_pending.system; }
    bool marked() const override { return m_pending.system; }

    std::optional<std::string> readFile(std::string_view name, std::uint64_t maxBytes) const override
    {
        try {
            // A FileError reads as no file; every other outcome comes from
            // WinFileSystem::readFile.
            return WinFileSystem().readFile(below(m_pending.path, name), maxBytes);
        } catch (const FileError&) {
            return std::nullopt;
        }
    }

private:
    const Pending& m_pending;
    const UserSid& m_user;
    mutable std::optional<bool> m_owned;
};

// Links (symbolic links, junctions, mount points) are never entered, which also keeps the walk on
// the root's volume; they are not met as folders either.
class WinFolderWalker final : public FolderWalker {
public:
    WalkEnd walk(const std::string& root, std::string_view watchedFile, FolderVisitor& visitor) override
    {
        const WinFileSystem fs;
        const EntryKind kind = fs.entryKind(root);
        if (kind == EntryKind::None)
            return WalkEnd::RootMissing;
        if (kind != EntryKind::Directory)
            return WalkEnd::RootNotFolder;
        std::wstring watched;
        try {
            // When the name cannot be widened, watched stays empty, and an empty watched name
            // matches nothing below.
            watched = win::widen(watchedFile);
        } catch (const FileError&) {
            // No file on Windows has such a name.
        }
        const UserSid user;

        // The root has no parent listing, so its System state is asked of folderAccess instead.
        std::vector<Pending> pending{{root, nameStartOf(root), fs.folderAccess(root).withdrawn}};
        // Kept across folders so that its storage is reused.
        std::vector<win::ListedEntry> children;
        while (!pending.empty()) {
            // Taken out of the stack before any child is pushed: a push may reallocate the vector,
            // and Folder must refer to storage that stays put.
            const Pending current = std::move(pending.back());
            pending.pop_back();
            const Folder folder(current, user);
            const WalkStep met = visitor.meet(folder);
            if (met == WalkStep::Stop)
                return WalkEnd::Stopped;
            if (met == WalkStep::Skip)
                continue;

            children.clear();
            bool holdsWatched = false;
            const bool listed = win::listEntries(win::nativePath(current.path), [&](const win::ListedEntry& entry) {
                // A link is neither queued as a folder nor matched as the watched file.
                if (entry.link)
                    return true;
                if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
                    children.push_back(entry);
                else if (!(entry.attributes & FILE_ATTRIBUTE_DEVICE) && !watched.empty()
                         && sameName(entry.name, watched))
                    holdsWatched = true;
                return true;
            });
            if (!listed) {
                // An unreadable folder has already been met; after this report none of its
                // children is queued.
                visitor.unreadable(folder);
                continue;
            }
            // Only a folder that holds the watched file asks the visitor again; any answer but
            // Enter or Stop passes over its children and goes on with the walk.
            WalkStep inside = WalkStep::Enter;
            if (holdsWatched)
                inside = visitor.holdsWatchedFile(folder);
            if (inside == WalkStep::Stop)
                return WalkEnd::Stopped;
            if (inside != WalkStep::Enter)
                continue;
            // Reversed, so that the folders are met in the order the listing gave them.
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                std::string name;
                try {
                    name = win::narrow(child->name);
                } catch (const FileError&) {
                    // The child is dropped, and the walk goes on with its siblings.
                    continue;  // no UTF-8 path can name it
                }
                std::string path = below(current.path, name);
                // Computed from the end, so name() of a child is exactly its own name, without a
                // separator.
                const std::size_t start = path.size() - name.size();
                pending.push_back({std::move(path), start, (child->attributes & FILE_ATTRIBUTE_SYSTEM) != 0});
            }
        }
        return WalkEnd::Done;
    }
};

}  // namespace

std::unique_ptr<FolderWalker> createFolderWalker()
{
    return std::make_unique<WinFolderWalker>();
}

}  // namespace cm::platform
