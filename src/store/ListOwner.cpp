#include "store/ListOwner.h"

#include <algorithm>
#include <string_view>

#include "platform/AbsolutePath.h"
#include "platform/FileSystem.h"
#include "platform/PathSeparator.h"
#include "store/DirListFile.h"
#include "store/LineScrambler.h"
#include "store/Locker.h"
#include "store/Messages.h"
#include "store/Reconcile.h"

namespace cm::store {

void HeldMessages::showMessage(const std::string& text)
{
    if (m_holding > 0)
        m_held.push_back(text);
    else
        m_target->showMessage(text);
}

void HeldMessages::release()
{
    if (m_holding > 0 && --m_holding > 0)
        return;
    // One box per kind of refusal: messages with the same first line become one, the folders
    // each names gathered below it in order.
    std::vector<std::string> boxes;
    for (const std::string& text : m_held) {
        const std::string_view heading = std::string_view(text).substr(0, text.find('\r'));
        const auto same = std::find_if(boxes.begin(), boxes.end(), [&](const std::string& box) {
            return std::string_view(box).substr(0, box.find('\r')) == heading;
        });
        if (same == boxes.end())
            boxes.push_back(text);
        else if (heading.size() < text.size())
            *same += text.substr(heading.size());
    }
    m_held.clear();
    for (const std::string& text : boxes)
        m_target->showMessage(text);
}

ListOwner::ListOwner(platform::FileSystem& fs, UserNotifier& notifier, std::uint8_t lineKey, std::string listFile)
    : m_fs(fs)
    , m_held(notifier)
    , m_ctx{fs, m_held, lineKey}
    , m_listFile(std::move(listFile))
{
}

template <typename Work> void ListOwner::command(Work&& work)
{
    if (m_depth > 0) {
        // Inside another command's work: its lock is held and its rows are current.
        if (work())
            write();
        return;
    }
    m_held.hold();
    ++m_depth;
    const bool forget = !m_holdsRows;
    const auto finish = [&] {
        --m_depth;
        if (forget && !m_holdsRows)
            m_list.clear();  // rows nobody logged in for are not kept
        changed();  // also after a failed load, which leaves fewer rows than before
        m_held.release();
    };
    try {
        // Held from the load to the save: no other process can save in between.
        const ListFileLock lock(m_ctx, m_listFile);
        if (m_holdsRows) {
            catchUp();
        } else {
            load();
            reconcile();
        }
        if (work() || m_unsaved)
            write();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void ListOwner::changed()
{
    for (const auto& listener : m_listeners)
        listener.second();
}

void ListOwner::load()
{
    m_unsaved = false;  // whatever was not saved is replaced
    LoadDirList(m_ctx, m_list, m_listFile, kSubItemCount);
    m_stamp = m_fs.fileStamp(m_listFile);
}

void ListOwner::write()
{
    // A save that failed leaves rows the file does not have: the next command saves them even
    // when it changes nothing itself.
    m_unsaved = true;
    SaveDirList(m_ctx, m_list, m_listFile);
    m_unsaved = false;
    m_stamp = m_fs.fileStamp(m_listFile);
}

void ListOwner::reconcile()
{
    // Before the crash repair, which would take a folder renamed back by hand for open.
    const std::vector<OpenedOutside> opened = CloseOpenedOutside(m_ctx, m_list);
    if (!opened.empty())
        m_held.showMessage(OpenedOutsideMessage(m_list, opened));
    // A crash between a rename and the save that records it leaves rows that do not match the
    // disk: put them right, and keep that, before anything acts on them.
    const std::vector<std::size_t> changed = ReconcileDirList(m_ctx, m_list);
    if (changed.empty())
        return;
    write();
    m_held.showMessage(ReconcileMessage(m_list, changed));
}

void ListOwner::catchUp()
{
    if (m_fs.fileStamp(m_listFile) != m_stamp)
        load();
}

bool ListOwner::closeOpenedOutside()
{
    bool any = false;
    command([&] {
        const std::vector<OpenedOutside> opened = CloseOpenedOutside(m_ctx, m_list);
        if (!opened.empty()) {
            any = true;
            m_held.showMessage(OpenedOutsideMessage(m_list, opened));
        }
        return false;
    });
    return any;
}

void ListOwner::logIn(const std::function<bool()>& work)
{
    m_holdsRows = false;  // read afresh, and forgotten again if the load fails
    command([&] {
        m_holdsRows = true;
        return work && work();
    });
}

void ListOwner::logOut()
{
    m_holdsRows = false;
    m_unsaved = false;
    m_list.clear();
    m_stamp.clear();
    changed();
}

void ListOwner::edit(const std::function<void(DirList&)>& work)
{
    command([&] {
        work(m_list);
        return true;
    });
}

void ListOwner::save()
{
    command([] { return true; });
}

void ListOwner::reload()
{
    command([&] {
        load();
        return true;
    });
}

template <typename Routine> CommandResult ListOwner::onRows(const Rows& rows, bool rename, Routine routine)
{
    CommandResult result;
    command([&] {
        result = routine(m_ctx, m_list, rows.resolve(m_list), rename);
        return !result.folders.empty();  // a command with nothing to act on writes nothing
    });
    return result;
}

CommandResult ListOwner::lock(const Rows& rows, bool rename)
{
    return onRows(rows, rename, LockDirs);
}

CommandResult ListOwner::unlock(const Rows& rows, bool rename)
{
    return onRows(rows, rename, UnlockDirs);
}

CommandResult ListOwner::toggle(const Rows& rows, bool rename)
{
    return onRows(rows, rename, ToggleDirs);
}

CommandResult ListOwner::remove(const Rows& rows, bool rename)
{
    return onRows(rows, rename, RemoveDirs);
}

CommandResult ListOwner::add(const std::vector<std::string>& paths, const std::string& workingFolder,
                             const AddOptions& options)
{
    CommandResult result;
    command([&] {
        for (const std::string& requested : paths) {
            // Every way in (drops, the browser, hand-offs) lists one spelling of a folder.
            const std::string path = platform::absoluteCleanPath(requested, workingFolder);
            // Also by its locked name, as a file manager shows a locked folder.
            if (const auto row = FindListedFolder(m_list, path)) {
                m_held.showMessage(std::string(messages::kAlreadyListed) + "\r" + std::string(m_list[*row].path()));
                result.folders.push_back({std::string(m_list[*row].path()), Outcome::AlreadyListed});
                continue;
            }
            LastMessage told(m_held);
            const StoreContext ctx{m_fs, told, m_ctx.lineKey};
            if (!AddDir(ctx, m_list, path, kStateDecrypted, options.disguiseName)) {
                const bool missing = !m_fs.directoryExists(path);
                result.folders.push_back({path, missing ? Outcome::NotFound : Outcome::Refused, told.line()});
                continue;
            }
            if (!options.lockNow) {
                result.folders.push_back({path, Outcome::Done});
                continue;
            }
            const std::size_t row = m_list.size() - 1;
            result.folders.push_back(
                LockDirs(m_ctx, m_list, std::vector<std::size_t>{row}, options.rename).folders.at(0));
        }
        return true;  // saved at once, so that no other process's save can undo it
    });
    return result;
}

CommandResult ListOwner::addLocked(const std::vector<LockedFolder>& found)
{
    CommandResult result;
    command([&] {
        std::string refused;
        for (const LockedFolder& folder : found) {
            if (m_list.findPath(folder.path)) {
                result.folders.push_back({folder.path, Outcome::AlreadyListed});
                continue;
            }
            // The list's own rules for a row: no root, nothing cut, nothing that breaks a line.
            if (folder.path.size() <= 3 || checkStorable(folder.path, m_ctx.lineKey) != TextProblem::None
                || checkStorable(folder.disguiseName, m_ctx.lineKey) != TextProblem::None) {
                refused += "\r" + folder.onDisk;
                result.folders.push_back({folder.path, Outcome::Refused, folder.onDisk});
                continue;
            }
            DirEntry row(folder.path, kImageOpen, {kStateDecrypted, folder.disguiseName});
            row.setState(folder.typeB ? kImageTypeB : kImageTypeA, folder.typeB ? kStateTypeB : kStateEncrypted);
            m_list.append(std::move(row));
            result.folders.push_back({folder.path, Outcome::Done});
        }
        if (!refused.empty())
            m_held.showMessage(std::string(messages::kLockedUnstorable) + refused);
        return result.count(Outcome::Done) > 0;
    });
    return result;
}

ListOwner::Outcome ListOwner::commandLineLock(const std::string& path)
{
    Outcome outcome = Outcome::NotFound;
    command([&] {
        if (const auto row = FindListedFolder(m_list, path)) {
            // Locking again would try to rename a folder that is no longer at its path. A folder
            // at the path beside the locked name is another one, which the lock meets.
            const DirEntry& entry = m_list[*row];
            const bool openOneThere = entry.disguiseName().empty() && m_fs.directoryExists(std::string(entry.path()));
            if (!openOneThere && FolderStillHidden(m_fs, entry))
                outcome = Outcome::Done;
            else
                outcome = LockDir(m_ctx, m_list, *row, false) ? Outcome::Done : Outcome::Refused;
        } else if (m_fs.directoryExists(path) && !path.ends_with("..")) {
            // An unlisted name with the lock suffix is no folder to lock: locking it would bury
            // it one suffix deeper. Added open: the lock says "Encrypted" only once the folder
            // really is locked.
            // What the file system refuses for good is said before the folder is listed.
            outcome = Outcome::Refused;
            if (LockableOrTell(m_ctx, path, path + LockSuffix()) && AddDir(m_ctx, m_list, path, kStateDecrypted, "")) {
                // Saved before the rename: a kill at any moment leaves a row the next start
                // reconciles, never a locked folder that no row names.
                write();
                if (LockDir(m_ctx, m_list, m_list.size() - 1, false))
                    outcome = Outcome::Done;
            }
        }
        return true;
    });
    return outcome;
}

ListOwner::Outcome ListOwner::commandLineUnlock(const std::string& path)
{
    Outcome outcome = Outcome::NotFound;
    command([&] {
        if (const auto row = FindListedFolder(m_list, path)) {
            const FolderOutcome unlocked
                = UnlockDirs(m_ctx, m_list, std::vector<std::size_t>{*row}, false).folders.at(0);
            outcome = unlocked.outcome;
            if (outcome == Outcome::Refused)
                m_held.showMessage(std::string(messages::kUnlockFailed) + "\r" + unlocked.reason);
        } else {
            std::string folder = path;
            if (folder.ends_with("..") && !m_fs.directoryExists(folder))
                folder.resize(folder.size() - 2);  // named by its locked name
            if (m_fs.directoryExists(folder) && !m_fs.folderAccess(folder).withdrawn)
                outcome = Outcome::Done;
        }
        return true;
    });
    return outcome;
}

namespace {

std::string stripTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == platform::kPathSeparator)
        path.pop_back();
    return path;
}

}  // namespace

std::optional<std::size_t> FindListedFolder(const DirList& list, std::string_view argument)
{
    std::string path = stripTrailingSeparators(std::string(argument));
    auto row = list.findPath(path);
    if (!row && path.size() > 2 && path.ends_with(".."))
        row = list.findPath(stripTrailingSeparators(path.substr(0, path.size() - 2)));
    return row;
}

}  // namespace cm::store
