#include "store/Reconcile.h"

#include "platform/FileSystem.h"
#include "store/DataPaths.h"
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

// Where the folder of a row is now, judged from the disk only.
Seen whereIs(const platform::FileSystem& fs, const DirEntry& row)
{
    const std::string& path = row.path();
    const bool atPath = fs.directoryExists(path);
    if (row.disguiseName().empty()) {
        const bool atLocked = fs.directoryExists(path + LockSuffix());
        if (atPath != atLocked)
            return atPath ? Seen::Open : Seen::Locked;
        return Seen::Unknown;
    }
    const std::string disguised = DisguisedPath(fs, path, row.disguiseName());
    const bool disguisedHere = atPath && HasOwnDesktopIni(fs, path);
    const bool disguisedThere = fs.directoryExists(disguised) && HasOwnDesktopIni(fs, disguised);
    if (atPath && !disguisedHere && !disguisedThere)
        return Seen::Open;
    if ((disguisedHere && !disguisedThere) || (!atPath && disguisedThere))
        return Seen::Locked;
    return Seen::Unknown;
}

}  // namespace

std::vector<std::size_t> ReconcileDirList(const StoreContext& ctx, DirList& list)
{
    std::vector<std::size_t> changed;
    for (std::size_t row = 0; row < list.size(); ++row) {
        DirEntry& entry = list[row];
        const std::string_view state = entry.stateWord();
        const bool lockedByName = entry.disguiseName().empty();
        const std::string_view lockedState = lockedByName ? kStateEncrypted : kStateTypeB;
        const Seen seen = whereIs(ctx.fs, entry);
        if (state == kStateDecrypted && seen == Seen::Locked) {
            entry.setState(lockedByName ? kImageTypeA : kImageTypeB, lockedState);
            changed.push_back(row);
        } else if (state == lockedState && seen == Seen::Open) {
            entry.setState(kImageOpen, kStateDecrypted);
            changed.push_back(row);
        }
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
        text += "\r" + row.path() + (row.imageIndex == kImageOpen ? "  (open)" : "  (locked)");
    }
    if (rows.size() > kShown)
        text += "\rand " + std::to_string(rows.size() - kShown) + " more.";
    return text;
}

}  // namespace cm::store
