#include "store/Locker.h"

#include <optional>
#include <vector>

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/PathSeparator.h"
#include "platform/TextLines.h"
#include "store/DirListFile.h"
#include "store/DisguiseTable.h"
#include "store/LineScrambler.h"
#include "store/Messages.h"

namespace cm::store {

namespace {

using platform::EntryKind;
using platform::FileSystem;
using platform::kPathSeparator;
using platform::MoveResult;
using platform::WithdrawResult;

constexpr std::string_view kIniHeader = "[.ShellClassInfo]\r\nCLSID=";

std::string parentOf(const std::string& path)
{
    const auto cut = path.rfind(kPathSeparator);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string inFolder(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    path += kPathSeparator;
    path += name;
    return path;
}

// Recognises the two-line desktop.ini this tool writes, so that a second lock or an unlock never
// mistakes it for the user's own file (and the user's file for ours). A link is never ours, even
// one that points at such a file.
bool isOwnDesktopIni(const FileSystem& fs, const std::string& path)
{
    if (fs.entryKind(path) != EntryKind::File)
        return false;
    std::string bytes;
    try {
        bytes = fs.readFile(path, 256);
    } catch (const platform::FileError&) {
        return false;
    }
    if (bytes.size() < kIniHeader.size() + 2 || bytes.compare(0, kIniHeader.size(), kIniHeader) != 0
        || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
        return false;
    const std::string_view classId(bytes.data() + kIniHeader.size(), bytes.size() - kIniHeader.size() - 2);
    return classId.find_first_of("\r\n") == std::string_view::npos;
}

// Renames any kind of entry (file, link, folder) within one folder, never replacing.
bool moveEntry(FileSystem& fs, EntryKind kind, const std::string& from, const std::string& to)
{
    if (kind == EntryKind::Directory)
        return fs.moveFolder(from, to) == MoveResult::Moved;
    return fs.moveFile(from, to);
}

void tell(const StoreContext& ctx, std::string_view message, const std::string& path)
{
    ctx.notifier.showMessage(std::string(message) + "\r" + path);
}

}  // namespace

namespace {

// What a lock is told, and what a refused unlock's line says, for each cause the file system
// gives. An unlock line without a note names the folder alone.
struct RefusalWords {
    platform::LockRefusal refusal;
    std::string_view lockMessage;
    std::string_view unlockNote;
};
constexpr RefusalWords kRefusalWords[] = {
    {platform::LockRefusal::OtherOwner, messages::kLockNotOwner, "it belongs to another user"},
    {platform::LockRefusal::ReadOnly, messages::kLockReadOnly, "on a read-only file system"},
    {platform::LockRefusal::NotPermitted, messages::kLockNotPermitted, "it or its parent is immutable or append-only"},
    {platform::LockRefusal::MountPoint, messages::kLockMountPoint, "a file system is mounted on it"},
    {platform::LockRefusal::ParentNotWritable, messages::kLockParentNotWritable, "its parent folder cannot be written"},
    {platform::LockRefusal::NameTooLong, messages::kLockNameTooLong, ""},
    {platform::LockRefusal::NoAccessRights, messages::kLockNoAccessRights, ""},
};

const RefusalWords* wordsFor(platform::LockRefusal refusal)
{
    for (const RefusalWords& words : kRefusalWords)
        if (words.refusal == refusal)
            return &words;
    return nullptr;
}

}  // namespace

bool LockableOrTell(const StoreContext& ctx, const std::string& path, const std::string& lockedName)
{
    const platform::LockRefusal refusal = ctx.fs.lockRefusal(path, lockedName);
    if (refusal == platform::LockRefusal::None)
        return true;
    if (const RefusalWords* words = wordsFor(refusal))
        tell(ctx, words->lockMessage, path);
    else  // not there
        ctx.notifier.showMessage(std::string(messages::kLockFailed) + "\r" + path);
    return false;
}

namespace {

// Takes the access away from a folder that has just been locked. False, with the user told why,
// when it cannot be done: a lock that anyone can open is no lock.
bool withdrawOrTell(const StoreContext& ctx, const std::string& folder, const std::string& path)
{
    switch (ctx.fs.withdrawAccess(folder)) {
    case WithdrawResult::Withdrawn:
        return true;
    case WithdrawResult::NotOwner:
        tell(ctx, messages::kLockNotOwner, path);
        return false;
    case WithdrawResult::Failed:
        break;
    }
    tell(ctx, messages::kLockAccessFailed, path);
    return false;
}

// Puts a folder's own desktop.ini (set aside while disguised) back, whatever kind of entry it is.
void putBackUsersDesktopIni(FileSystem& fs, const std::string& folder)
{
    const std::string setAside = inFolder(folder, kSetAsideDesktopIni);
    const EntryKind kind = fs.entryKind(setAside);
    if (kind != EntryKind::None)
        moveEntry(fs, kind, setAside, inFolder(folder, "desktop.ini"));
}

// Removes the disguise from a folder that is open at its path again.
void removeDisguise(FileSystem& fs, const std::string& folder)
{
    const std::string ini = inFolder(folder, "desktop.ini");
    if (isOwnDesktopIni(fs, ini))
        fs.deleteFile(ini);
    putBackUsersDesktopIni(fs, folder);
}

// Whether a folder under a disguise name is one this tool disguised. Only our own desktop.ini
// tells, so a folder whose access is withdrawn is opened for the look; it is left open when it
// is ours (the unlock goes on with it) and closed again when it is not.
bool claimDisguisedFolder(FileSystem& fs, const std::string& folder)
{
    if (!fs.folderAccess(folder).withdrawn)
        return HasOwnDesktopIni(fs, folder);
    if (!fs.restoreAccess(folder))
        return false;
    if (HasOwnDesktopIni(fs, folder))
        return true;
    fs.withdrawAccess(folder);
    return false;
}

// Writes the disguise and moves the folder to its disguise name when asked. Returns where the
// folder is now, or nothing when desktop.ini could not be written.
std::optional<std::string> disguise(const StoreContext& ctx, std::string_view classId, std::string_view disguiseName,
                                    const std::string& folder, bool rename)
{
    FileSystem& fs = ctx.fs;
    const std::string ini = inFolder(folder, "desktop.ini");
    const std::string setAside = inFolder(folder, kSetAsideDesktopIni);

    // Whatever the user keeps under that name (a file, a link, even a folder) waits beside it.
    bool movedUsersEntry = false;
    if (const EntryKind kind = fs.entryKind(ini); kind != EntryKind::None) {
        if (isOwnDesktopIni(fs, ini)) {
            fs.deleteFile(ini);
        } else if (fs.entryKind(setAside) != EntryKind::None || !moveEntry(fs, kind, ini, setAside)) {
            // Deleting it would lose the user's entry; refusing leaves the folder as it is.
            throw platform::FileError(ini, "the folder's own desktop.ini cannot be set aside");
        } else {
            fs.setHiddenSystem(setAside);
            movedUsersEntry = true;
        }
    }

    std::string content(kIniHeader);
    content += classId;
    content += "\r\n";
    try {
        fs.writeFileAtomic(ini, content, platform::FileAccess::Shared);
    } catch (const platform::FileError&) {
        if (movedUsersEntry)
            putBackUsersDesktopIni(fs, folder);
        throw;
    }
    if (!fs.fileExists(ini))
        return std::nullopt;
    fs.setHiddenSystem(ini);

    if (rename) {
        std::string disguised = parentOf(folder) + fs.fileNameFromAnsi(disguiseName);
        if (fs.moveFolder(folder, disguised) == MoveResult::Moved)
            return disguised;
    }
    return folder;
}

}  // namespace

bool HasOwnDesktopIni(const FileSystem& fs, const std::string& folder)
{
    return isOwnDesktopIni(fs, inFolder(folder, "desktop.ini"));
}

std::string DisguisedPath(const FileSystem& fs, const std::string& path, std::string_view disguiseName)
{
    return parentOf(path) + fs.fileNameFromAnsi(disguiseName);
}

std::string LockSuffix()
{
    std::string suffix = "..";
    suffix += kPathSeparator;
    return suffix;
}

bool WriteDesktopIni(const StoreContext& ctx, std::string_view classId, std::string_view disguiseName,
                     const std::string& folder, bool rename)
{
    return disguise(ctx, classId, disguiseName, folder, rename).has_value();
}

bool LockDir(const StoreContext& ctx, DirList& list, std::size_t row, bool rename)
{
    FileSystem& fs = ctx.fs;
    DirEntry& entry = list[row];
    const std::string path(entry.path());
    const std::string disguiseName(entry.disguiseName());

    if (disguiseName.empty()) {
        const std::string locked = path + LockSuffix();
        if (!LockableOrTell(ctx, path, locked))
            return false;
        // A folder its owner closed gets its mark before the rename: a crash in between would
        // leave a closed folder without one, whose unlock could not tell it was closed before.
        const platform::FolderAccess before = fs.folderAccess(path);
        const bool markedFirst = before.withdrawn && !before.marked
            && fs.withdrawAccess(path) == WithdrawResult::Withdrawn && fs.folderAccess(path).marked;
        const MoveResult moved = fs.moveFolder(path, locked);
        if (moved != MoveResult::Moved && markedFirst)
            fs.restoreAccess(path);  // closed as it was, without our mark
        switch (moved) {
        case MoveResult::Moved:
            break;
        case MoveResult::TargetExists:
            tell(ctx, messages::kLockNameTaken, path);
            return false;
        case MoveResult::Failed:
            tell(ctx, messages::kLockRenameRefused, path);
            return false;
        case MoveResult::InUse:
        case MoveResult::SourceMissing: {
            // The fixed text says just this: in use (the programs named) or not there.
            std::string text(messages::kLockFailed);
            text += '\r';
            text += RefusedFolder(fs, path, path);
            ctx.notifier.showMessage(text);
            return false;
        }
        }
        if (!withdrawOrTell(ctx, locked, path)) {
            fs.moveFolder(locked, path);
            return false;
        }
        entry.setState(kImageTypeA, kStateEncrypted);
        return true;
    }

    // Only the table's names: any other text would become a folder name, and "../x" moves the
    // folder out of its parent.
    const std::string_view classId = ClassIdForDisguise(disguiseName);
    if (classId.empty()) {
        tell(ctx, messages::kDisguiseUnknown, path);
        return false;
    }
    if (!fs.folderAccess(path).withdrawn
        && !LockableOrTell(ctx, path, rename ? DisguisedPath(fs, path, disguiseName) : path))
        return false;
    // Locked already (the command line locks without looking at the state): open it up to write.
    if (fs.folderAccess(path).withdrawn && !fs.restoreAccess(path)) {
        tell(ctx, messages::kLockAccessFailed, path);
        return false;
    }
    const std::optional<std::string> where = disguise(ctx, classId, disguiseName, path, rename);
    if (!where)
        return false;
    if (!withdrawOrTell(ctx, *where, path)) {
        if (*where != path)
            fs.moveFolder(*where, path);
        removeDisguise(fs, path);
        return false;
    }
    entry.setState(kImageTypeB, kStateTypeB);
    return true;
}

namespace {

UnlockResult unlockRenamed(FileSystem& fs, DirEntry& entry)
{
    const std::string path(entry.path());
    const std::string locked = path + LockSuffix();
    if (!fs.restoreAccess(locked)) {
        if (fs.directoryExists(locked))
            return UnlockResult::StillLocked;
        if (!fs.directoryExists(path))
            return UnlockResult::NotFound;
        // Back at its path already (renamed by hand, or a crash after the rename): say so.
        if (fs.folderAccess(path).marked && !fs.restoreAccess(path))
            return UnlockResult::StillLocked;
        entry.setState(kImageOpen, kStateDecrypted);
        return UnlockResult::Unlocked;
    }
    // A folder its owner had closed is closed again by the restore, without our mark: marked
    // again at once, so that a crash before the rename leaves it as a lock that knows it.
    if (fs.folderAccess(locked).withdrawn)
        fs.withdrawAccess(locked);
    // A new folder at the path, or the folder in use: it stays locked.
    if (fs.moveFolder(locked, path) != MoveResult::Moved) {
        fs.withdrawAccess(locked);
        return UnlockResult::StillLocked;
    }
    if (fs.folderAccess(path).marked)
        fs.restoreAccess(path);  // closed as its owner left it, and no longer ours
    entry.setState(kImageOpen, kStateDecrypted);
    return UnlockResult::Unlocked;
}

UnlockResult unlockDisguised(FileSystem& fs, DirEntry& entry)
{
    const std::string path(entry.path());
    const std::string disguiseName(entry.disguiseName());
    // Undo what the lock did, whatever the rename option says now: a folder under the disguise
    // name that carries our desktop.ini goes back. Any other folder of that name is not ours. A row
    // whose path is the disguise name itself (found again after its list was lost) opens in place.
    if (!ClassIdForDisguise(disguiseName).empty()) {
        const std::string disguised = DisguisedPath(fs, path, disguiseName);
        if (disguised != path && fs.directoryExists(disguised) && claimDisguisedFolder(fs, disguised)) {
            if (fs.entryKind(path) != EntryKind::None || fs.moveFolder(disguised, path) != MoveResult::Moved) {
                fs.withdrawAccess(disguised);
                return UnlockResult::StillLocked;
            }
            removeDisguise(fs, path);
            entry.setState(kImageOpen, kStateDecrypted);
            return UnlockResult::Unlocked;
        }
    }
    if (!fs.directoryExists(path))
        return UnlockResult::NotFound;
    if (fs.folderAccess(path).withdrawn && !fs.restoreAccess(path))
        return UnlockResult::StillLocked;
    removeDisguise(fs, path);
    entry.setState(kImageOpen, kStateDecrypted);
    return UnlockResult::Unlocked;
}

}  // namespace

UnlockResult UnlockDir(const StoreContext& ctx, DirList& list, std::size_t row, bool /*rename*/)
{
    // The rename option no longer decides anything here: an unlock undoes what is on the disk.
    DirEntry& entry = list[row];
    const std::string_view state = entry.stateWord();
    if (state == kStateEncrypted)
        return unlockRenamed(ctx.fs, entry);
    if (state == kStateTypeB)
        return unlockDisguised(ctx.fs, entry);
    if (state == kStateDecrypted)
        return UnlockResult::Unlocked;
    // A lost or unknown state word: the disk tells whether there is a lock to undo.
    if (ctx.fs.directoryExists(std::string(entry.path()) + LockSuffix()))
        return unlockRenamed(ctx.fs, entry);
    if (!entry.disguiseName().empty())
        return unlockDisguised(ctx.fs, entry);
    return ctx.fs.directoryExists(std::string(entry.path())) ? UnlockResult::Unlocked : UnlockResult::NotFound;
}

namespace {

FolderOutcome unlockOutcome(FileSystem& fs, const DirEntry& entry, UnlockResult result)
{
    switch (result) {
    case UnlockResult::Unlocked:
        return {std::string(entry.path()), Outcome::Done};
    case UnlockResult::NotFound:
        return {std::string(entry.path()), Outcome::NotFound};
    case UnlockResult::StillLocked:
        break;
    }
    return {std::string(entry.path()), Outcome::Refused, UnlockRefusedLine(fs, entry)};
}

FolderOutcome lockOutcome(const StoreContext& ctx, DirList& list, std::size_t row, bool rename)
{
    LastMessage told(ctx.notifier);
    if (LockDir({ctx.fs, told, ctx.lineKey}, list, row, rename))
        return {std::string(list[row].path()), Outcome::Done};
    const DirEntry& entry = list[row];
    if (!ctx.fs.directoryExists(std::string(entry.path())))
        return {std::string(entry.path()), Outcome::NotFound};
    return {std::string(entry.path()), Outcome::Refused, told.line()};
}

}  // namespace

CommandResult LockDirs(const StoreContext& ctx, DirList& list, std::span<const std::size_t> rows, bool rename)
{
    platform::MoveBatch batch(ctx.fs);
    CommandResult result;
    for (const std::size_t row : rows)
        if (list[row].stateWord() == kStateDecrypted)
            result.folders.push_back(lockOutcome(ctx, list, row, rename));
    return result;
}

CommandResult UnlockDirs(const StoreContext& ctx, DirList& list, std::span<const std::size_t> rows, bool rename)
{
    platform::MoveBatch batch(ctx.fs);
    CommandResult result;
    for (const std::size_t row : rows)
        result.folders.push_back(unlockOutcome(ctx.fs, list[row], UnlockDir(ctx, list, row, rename)));
    return result;
}

CommandResult ToggleDirs(const StoreContext& ctx, DirList& list, std::span<const std::size_t> rows, bool rename)
{
    platform::MoveBatch batch(ctx.fs);
    CommandResult result;
    for (const std::size_t row : rows) {
        if (list[row].stateWord() == kStateDecrypted)
            result.folders.push_back(lockOutcome(ctx, list, row, rename));
        else
            result.folders.push_back(unlockOutcome(ctx.fs, list[row], UnlockDir(ctx, list, row, rename)));
    }
    return result;
}

std::string RefusedFolder(FileSystem& fs, std::string_view path, const std::string& onDisk)
{
    std::string line(path);
    const std::vector<platform::FolderUser> users = fs.folderUsers(onDisk);
    for (std::size_t i = 0; i < users.size(); ++i) {
        line += i == 0 ? "  (in use by " : "; ";
        line += users[i].name + ", pid " + std::to_string(users[i].pid);
    }
    if (!users.empty())
        line += ")";
    return line;
}

std::string UnlockRefusedLine(FileSystem& fs, const DirEntry& entry)
{
    const std::string path(entry.path());
    const std::string where = LockedLocation(fs, entry);
    if (where != path && fs.directoryExists(path) && fs.directoryExists(where))
        return path + "  (another folder has its name now)";
    if (!fs.folderUsers(where).empty())
        return RefusedFolder(fs, path, where);
    const RefusalWords* words = wordsFor(fs.lockRefusal(where, path));
    if (!words || words->unlockNote.empty())
        return path;
    return path + "  (" + std::string(words->unlockNote) + ")";
}

std::string LockedLocation(const FileSystem& fs, const DirEntry& entry)
{
    if (entry.stateWord() != kStateTypeB)
        return std::string(entry.path()) + LockSuffix();
    if (fs.directoryExists(std::string(entry.path())))
        return std::string(entry.path());
    return DisguisedPath(fs, std::string(entry.path()), entry.disguiseName());
}

bool FolderStillHidden(const FileSystem& fs, const DirEntry& entry)
{
    const std::string path(entry.path());
    // A folder of the locked name is our lock only where the list or our mark says so: a user's
    // own "P.." is not.
    const std::string locked = path + LockSuffix();
    if (fs.directoryExists(locked) && (entry.stateWord() == kStateEncrypted || fs.folderAccess(locked).marked))
        return true;
    if (!ClassIdForDisguise(entry.disguiseName()).empty()) {
        const std::string disguised = DisguisedPath(fs, path, entry.disguiseName());
        const platform::FolderAccess access = fs.folderAccess(disguised);
        if (fs.directoryExists(disguised) && ((access.withdrawn && access.marked) || HasOwnDesktopIni(fs, disguised)))
            return true;
    }
    return fs.directoryExists(path) && (fs.folderAccess(path).withdrawn || HasOwnDesktopIni(fs, path));
}

CommandResult RemoveDirs(const StoreContext& ctx, DirList& list, std::span<const std::size_t> rows, bool rename)
{
    platform::MoveBatch batch(ctx.fs);
    CommandResult result;
    std::string keptLocked;
    std::string notFound;
    std::vector<std::size_t> gone;
    for (const std::size_t row : rows) {
        const UnlockResult unlocked = UnlockDir(ctx, list, row, rename);
        const DirEntry& entry = list[row];
        if (unlocked == UnlockResult::StillLocked) {
            std::string line = RefusedFolder(ctx.fs, entry.path(), LockedLocation(ctx.fs, entry));
            keptLocked += '\r';
            keptLocked += line;
            result.folders.push_back({std::string(entry.path()), Outcome::Refused, std::move(line)});
            continue;
        }
        if (unlocked == UnlockResult::NotFound) {
            notFound += '\r';
            notFound += entry.path();
        }
        // Taken off either way: a folder found under none of its names has nothing to keep.
        result.folders.push_back(
            {std::string(entry.path()), unlocked == UnlockResult::NotFound ? Outcome::NotFound : Outcome::Done});
        gone.push_back(row);
    }
    for (auto row = gone.rbegin(); row != gone.rend(); ++row)
        list.erase(*row);
    if (!keptLocked.empty())
        ctx.notifier.showMessage(std::string(messages::kRemoveKeptLocked) + keptLocked);
    if (!notFound.empty())
        ctx.notifier.showMessage(std::string(messages::kRemoveNotFound) + notFound);
    return result;
}

void UnlockRenamedDir(const StoreContext& ctx, const std::string& lockedPath)
{
    const std::string suffix = LockSuffix();
    if (lockedPath.size() < suffix.size()
        || lockedPath.compare(lockedPath.size() - suffix.size(), suffix.size(), suffix) != 0)
        return;
    if (!ctx.fs.directoryExists(lockedPath))
        return;
    // Its access comes back even when the rename cannot be made: nothing will name it any more.
    ctx.fs.restoreAccess(lockedPath);
    ctx.fs.moveFolder(lockedPath, lockedPath.substr(0, lockedPath.size() - suffix.size()));
}

void UnlockListedDirs(const StoreContext& ctx, const std::string& file, int subItemCount)
{
    if (!ctx.fs.fileExists(file))
        return;
    const std::string bytes = ctx.fs.readFile(file, kMaxListFileBytes);
    platform::TextLineReader reader(bytes);
    platform::MoveBatch batch(ctx.fs);
    while (!reader.atEnd()) {
        reader.skipLine();
        const std::string path = DecodeLine(reader.readLine(), ctx.lineKey);
        if (!path.empty())
            UnlockRenamedDir(ctx, path + LockSuffix());
        for (int i = 0; i < subItemCount; ++i)
            reader.skipLine();
    }
}

}  // namespace cm::store
