#include "store/Reconcile.h"

#include <ctime>
#include <optional>
#include <string_view>

#include "platform/FileSystem.h"
#include "store/DataPaths.h"
#include "store/DisguiseTable.h"
#include "store/Locker.h"

namespace cm::store {

ListFileLock::ListFileLock(const StoreContext& ctx, const std::string& listFile)
{
    EnsureDataDirectory(ctx.fs, listFile);
    const auto cut = listFile.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string("./") : listFile.substr(0, cut + 1);
    const std::string name = listFile.substr(cut == std::string::npos ? 0 : cut + 1);
    m_lock = ctx.fs.lockFolder(folder);
    // Every save of the list happens under this lock, so a temporary file of a save found now was
    // left by a save that was killed: nothing will ever rename it into place.
    const std::string stalePrefix = "." + name + ".";
    for (const std::string& entry : ctx.fs.listFolder(folder))
        if (entry.size() == stalePrefix.size() + 6 && entry.starts_with(stalePrefix))
            ctx.fs.deleteFile(folder + entry);
}

ListFileLock::~ListFileLock() = default;

namespace {

enum class Seen { Open, Locked, Unknown };

// Where a folder locked by renaming is now, judged from the disk only.
Seen whereIsRenamed(const platform::FileSystem& fs, const std::string& path)
{
    const bool atPath = fs.directoryExists(path);
    const bool atLocked = fs.directoryExists(path + LockSuffix());
    if (atPath != atLocked)
        return atPath ? Seen::Open : Seen::Locked;
    return Seen::Unknown;
}

// Whether a folder looks disguised by this tool. Inside a folder whose access is withdrawn
// nothing can be read, so there the withdrawal tells; under the disguise name only our mark does
// (an unrelated folder of that name may be closed by its owner).
bool looksDisguised(const platform::FileSystem& fs, const std::string& folder, bool requireMark)
{
    const platform::FolderAccess access = fs.folderAccess(folder);
    if (access.withdrawn && (access.marked || !requireMark))
        return true;
    return HasOwnDesktopIni(fs, folder);
}

// Where a disguised folder is now, judged from the disk only.
Seen whereIsDisguised(const platform::FileSystem& fs, const std::string& path, std::string_view disguiseName)
{
    const bool atPath = fs.directoryExists(path);
    const bool disguisedHere = atPath && looksDisguised(fs, path, false);
    bool disguisedThere = false;
    if (!ClassIdForDisguise(disguiseName).empty()) {
        const std::string disguised = DisguisedPath(fs, path, disguiseName);
        disguisedThere = fs.directoryExists(disguised) && looksDisguised(fs, disguised, true);
    }
    if (atPath && !disguisedHere && !disguisedThere)
        return Seen::Open;
    if ((disguisedHere && !disguisedThere) || (!atPath && disguisedThere))
        return Seen::Locked;
    return Seen::Unknown;
}

// The state a row takes from the disk, or nothing when the disk does not tell.
std::optional<std::string_view> stateOnDisk(const platform::FileSystem& fs, const DirEntry& row)
{
    const std::string_view state = row.stateWord();
    const std::string_view disguiseName = row.disguiseName();
    const std::string path(row.path());
    if (state == kStateEncrypted) {
        // Still marked: renamed back by hand, not by our unlock, which removes the mark first.
        if (whereIsRenamed(fs, path) == Seen::Open && !fs.folderAccess(path).marked)
            return kStateDecrypted;
        return std::nullopt;
    }
    if (state == kStateTypeB) {
        if (whereIsDisguised(fs, path, disguiseName) == Seen::Open)
            return kStateDecrypted;
        return std::nullopt;
    }
    if (state == kStateDecrypted) {
        if (disguiseName.empty() ? whereIsRenamed(fs, path) == Seen::Locked
                                 : whereIsDisguised(fs, path, disguiseName) == Seen::Locked)
            return disguiseName.empty() ? kStateEncrypted : kStateTypeB;
        return std::nullopt;
    }
    // A lost or unknown state word: never taken for open unless the folder is found open, so
    // that a locked folder always keeps a row that can unlock it.
    const Seen renamed = whereIsRenamed(fs, path);
    if (renamed == Seen::Locked)
        return kStateEncrypted;
    if (!disguiseName.empty() && whereIsDisguised(fs, path, disguiseName) == Seen::Locked)
        return kStateTypeB;
    if (renamed == Seen::Open)
        return kStateDecrypted;
    return disguiseName.empty() ? kStateEncrypted : kStateTypeB;
}

int imageFor(std::string_view state)
{
    if (state == kStateEncrypted)
        return kImageTypeA;
    return state == kStateTypeB ? kImageTypeB : kImageOpen;
}

// Where the folder of a locked row is, or nothing when it is under none of its names.
std::optional<std::string> lockedFolder(const platform::FileSystem& fs, const DirEntry& row)
{
    const std::string path(row.path());
    if (row.stateWord() == kStateEncrypted) {
        std::string locked = path + LockSuffix();
        return fs.directoryExists(locked) ? std::optional(locked) : std::nullopt;
    }
    if (!ClassIdForDisguise(row.disguiseName()).empty()) {
        std::string disguised = DisguisedPath(fs, path, row.disguiseName());
        if (!fs.directoryExists(path) && fs.directoryExists(disguised))
            return disguised;
    }
    return fs.directoryExists(path) ? std::optional(path) : std::nullopt;
}

// A crash between a rename and the change of the access rights leaves a locked folder that
// anyone can open, or an open one that nobody can: put the rights in line with the row.
void reconcileAccess(platform::FileSystem& fs, const DirEntry& row)
{
    if (row.stateWord() == kStateDecrypted) {
        // Marked: an unlock stopped between giving the access back and removing the mark.
        const std::string path(row.path());
        if (fs.folderAccess(path).marked)
            fs.restoreAccess(path);
        return;
    }
    if (const auto folder = lockedFolder(fs, row); folder && !fs.folderAccess(*folder).withdrawn)
        fs.withdrawAccess(*folder);
}

}  // namespace

std::vector<std::size_t> ReconcileDirList(const StoreContext& ctx, DirList& list)
{
    std::vector<std::size_t> changed;
    platform::MoveBatch batch(ctx.fs);
    for (std::size_t row = 0; row < list.size(); ++row) {
        DirEntry& entry = list[row];
        if (const auto state = stateOnDisk(ctx.fs, entry)) {
            entry.setState(imageFor(*state), *state);
            changed.push_back(row);
        }
        reconcileAccess(ctx.fs, entry);
    }
    return changed;
}

std::string ReconcileMessage(const DirList& list, const std::vector<std::size_t>& rows)
{
    std::string text = "   The list did not match the disk (the tool may have stopped in the middle of a"
                       " lock or unlock).\rThese folders now show their real state:";
    constexpr std::size_t kShown = 20;
    for (std::size_t i = 0; i < rows.size() && i < kShown; ++i) {
        const DirEntry& row = list[rows[i]];
        text += '\r';
        text += row.path();
        text += (row.imageIndex == kImageOpen ? "  (open)" : "  (locked)");
    }
    if (rows.size() > kShown)
        text += "\rand " + std::to_string(rows.size() - kShown) + " more.";
    return text;
}

namespace {

// Where the folder of a locked row stands opened by someone else, if it does.
std::optional<std::string> openedOutside(const platform::FileSystem& fs, const DirEntry& row,
                                         platform::FolderAccess& access)
{
    const std::string_view state = row.stateWord();
    if (state != kStateEncrypted && state != kStateTypeB)
        return std::nullopt;
    if (state == kStateEncrypted && !fs.directoryExists(std::string(row.path()) + LockSuffix())) {
        const std::string path(row.path());
        access = fs.folderAccess(path);
        if (access.marked)
            return path;  // its locked name changed back
        return std::nullopt;
    }
    const std::optional<std::string> folder = lockedFolder(fs, row);
    if (!folder)
        return std::nullopt;
    access = fs.folderAccess(*folder);
    // A crash of our unlock between giving the access back and removing the mark looks the same;
    // closing that one again is what the reconciliation would do anyway.
    if (access.marked && !access.withdrawn)
        return folder;
    return std::nullopt;
}

}  // namespace

bool AnyOpenedOutside(const platform::FileSystem& fs, const DirList& list)
{
    platform::FolderAccess access;
    for (const DirEntry& row : list)
        if (openedOutside(fs, row, access))
            return true;
    return false;
}

std::vector<OpenedOutside> CloseOpenedOutside(const StoreContext& ctx, const DirList& list)
{
    std::vector<OpenedOutside> found;
    platform::MoveBatch batch(ctx.fs);
    for (std::size_t row = 0; row < list.size(); ++row) {
        platform::FolderAccess access;
        const std::optional<std::string> folder = openedOutside(ctx.fs, list[row], access);
        if (!folder)
            continue;
        found.push_back({row, access.changed});
        std::string closed = *folder;
        if (list[row].stateWord() == kStateEncrypted && *folder == list[row].path()) {
            const std::string locked = *folder + LockSuffix();
            if (ctx.fs.moveFolder(*folder, locked) == platform::MoveResult::Moved)
                closed = locked;
        }
        if (!ctx.fs.folderAccess(closed).withdrawn)
            ctx.fs.withdrawAccess(closed);
    }
    return found;
}

std::string OpenedOutsideMessage(const DirList& list, const std::vector<OpenedOutside>& found)
{
    std::string text = "   These locked folders were opened outside Cindermoor, and are locked again:";
    for (const OpenedOutside& item : found) {
        text += '\r';
        text += list[item.row].path();
        const std::time_t when = static_cast<std::time_t>(item.changed);
        std::tm local{};
        char stamp[32];
#ifdef _WIN32
        const bool known = item.changed > 0 && ::localtime_s(&local, &when) == 0;
#else
        const bool known = item.changed > 0 && ::localtime_r(&when, &local) != nullptr;
#endif
        if (known && std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local) > 0) {
            text += "  (changed ";
            text += stamp;
            text += ')';
        }
    }
    return text;
}

}  // namespace cm::store
