#include "store/Locker.h"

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

using platform::FileSystem;
using platform::kPathSeparator;
using platform::MoveResult;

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
// mistakes it for the user's own file (and the user's file for ours).
bool isOwnDesktopIni(const FileSystem& fs, const std::string& path)
{
    if (!fs.fileExists(path))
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
    FileSystem& fs = ctx.fs;
    const std::string ini = inFolder(folder, "desktop.ini");
    const std::string setAside = inFolder(folder, kSetAsideDesktopIni);

    bool movedUsersFile = false;
    if (fs.fileExists(ini)) {
        if (isOwnDesktopIni(fs, ini)) {
            fs.deleteFile(ini);
        } else if (fs.fileExists(setAside) || !fs.moveFile(ini, setAside)) {
            // Deleting it would lose the user's file; refusing leaves the folder as it is.
            throw platform::FileError(ini, "the folder's own desktop.ini cannot be set aside");
        } else {
            fs.setHiddenSystem(setAside);
            movedUsersFile = true;
        }
    }

    std::string content(kIniHeader);
    content += classId;
    content += "\r\n";
    try {
        fs.writeFileAtomic(ini, content, platform::FileAccess::Shared);
    } catch (const platform::FileError&) {
        if (movedUsersFile)
            fs.moveFile(setAside, ini);
        throw;
    }
    const bool written = fs.fileExists(ini);
    fs.setHiddenSystem(ini);

    if (rename)
        fs.moveFolder(folder, parentOf(folder) + fs.fileNameFromAnsi(disguiseName));
    return written;
}

bool LockDir(const StoreContext& ctx, DirList& list, std::size_t row, bool rename)
{
    DirEntry& entry = list[row];
    const std::string& path = entry.path();
    const std::string disguise(entry.disguiseName());

    if (disguise.empty()) {
        if (ctx.fs.moveFolder(path, path + LockSuffix()) != MoveResult::Moved) {
            ctx.notifier.showMessage(std::string(messages::kLockFailed));
            return false;
        }
        entry.setState(kImageTypeA, kStateEncrypted);
        return true;
    }

    if (!WriteDesktopIni(ctx, ClassIdForDisguise(disguise), disguise, path, rename))
        return false;
    entry.setState(kImageTypeB, kStateTypeB);
    return true;
}

bool UnlockDir(const StoreContext& ctx, DirList& list, std::size_t row, bool rename)
{
    DirEntry& entry = list[row];
    const std::string& path = entry.path();
    const std::string state(entry.stateWord());
    FileSystem& fs = ctx.fs;

    if (state == kStateEncrypted) {
        if (fs.moveFolder(path + LockSuffix(), path) != MoveResult::Moved)
            return false;
        entry.setState(kImageOpen, kStateDecrypted);
        return true;
    }

    if (state == kStateTypeB) {
        const std::string disguise(entry.disguiseName());
        // Undo what the lock did, whatever the rename option says now: a folder that sits under
        // its disguise name and not at its path goes back. Without the option, only a folder
        // carrying our desktop.ini is taken for ours.
        if (!disguise.empty() && !fs.directoryExists(path)) {
            const std::string disguised = DisguisedPath(fs, path, disguise);
            if (fs.directoryExists(disguised)
                && (rename || isOwnDesktopIni(fs, inFolder(disguised, "desktop.ini")))) {
                if (fs.moveFolder(disguised, path) != MoveResult::Moved)
                    return false;
            }
        }
        const std::string ini = inFolder(path, "desktop.ini");
        if (isOwnDesktopIni(fs, ini))
            fs.deleteFile(ini);
        const std::string setAside = inFolder(path, kSetAsideDesktopIni);
        if (fs.fileExists(setAside))
            fs.moveFile(setAside, ini);
        entry.setState(kImageOpen, kStateDecrypted);
        return true;
    }

    return true;
}

void LockSelectedDirs(const StoreContext& ctx, DirList& list, bool rename)
{
    platform::MoveBatch batch(ctx.fs);
    for (std::size_t row = 0; row < list.size(); ++row)
        if (list[row].selected && list[row].stateWord() == kStateDecrypted)
            LockDir(ctx, list, row, rename);
}

void UnlockSelectedDirs(const StoreContext& ctx, DirList& list, bool rename)
{
    platform::MoveBatch batch(ctx.fs);
    for (std::size_t row = 0; row < list.size(); ++row)
        if (list[row].selected)
            UnlockDir(ctx, list, row, rename);
}

void ToggleSelectedDirs(const StoreContext& ctx, DirList& list, bool rename)
{
    platform::MoveBatch batch(ctx.fs);
    for (std::size_t row = 0; row < list.size(); ++row) {
        if (!list[row].selected)
            continue;
        if (list[row].stateWord() == kStateDecrypted)
            LockDir(ctx, list, row, rename);
        else
            UnlockDir(ctx, list, row, rename);
    }
}

void RemoveSelectedDirs(const StoreContext& ctx, DirList& list, bool rename)
{
    platform::MoveBatch batch(ctx.fs);
    bool keptLocked = false;
    std::size_t row = 0;
    while (row < list.size()) {
        if (!list[row].selected) {
            ++row;
            continue;
        }
        if (!UnlockDir(ctx, list, row, rename)) {
            keptLocked = true;
            ++row;
            continue;
        }
        list.erase(row);
    }
    if (keptLocked)
        ctx.notifier.showMessage(std::string(messages::kRemoveKeptLocked));
}

void UnlockRenamedDir(const StoreContext& ctx, const std::string& lockedPath)
{
    const std::string suffix = LockSuffix();
    if (lockedPath.size() < suffix.size()
        || lockedPath.compare(lockedPath.size() - suffix.size(), suffix.size(), suffix) != 0)
        return;
    if (!ctx.fs.directoryExists(lockedPath))
        return;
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
