#include "store/ListOwner.h"

#include <algorithm>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/PathSeparator.h"
#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/Messages.h"
#include "store/Reconcile.h"

namespace cm::store {

void HeldMessages::showMessage(const std::string& text)
{
    if (m_holding > 0)
        m_held.push_back(text);
    else
        m_target.showMessage(text);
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
        m_target.showMessage(text);
}

ListOwner::ListOwner(platform::FileSystem& fs, UserNotifier& notifier, std::uint8_t lineKey, std::string listFile)
    : m_fs(fs)
    , m_held(notifier)
    , m_ctx{fs, m_held, lineKey}
    , m_listFile(std::move(listFile))
{
}

template <typename Work> void ListOwner::underLock(bool fresh, Work&& work)
{
    m_held.hold();
    try {
        // Held from the load to the save: no other process can save in between.
        const ListFileLock lock(m_ctx, m_listFile);
        if (fresh) {
            load();
            reconcile();
        } else {
            catchUp();
        }
        work();
    } catch (...) {
        if (m_changed)
            m_changed();  // a failed load leaves fewer rows than before
        m_held.release();
        throw;
    }
    if (m_changed)
        m_changed();
    m_held.release();
}

void ListOwner::load()
{
    LoadDirList(m_ctx, m_list, m_listFile, kSubItemCount);
    m_stamp = m_fs.fileStamp(m_listFile);
}

void ListOwner::save()
{
    SaveDirList(m_ctx, m_list, m_listFile);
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
    save();
    m_held.showMessage(ReconcileMessage(m_list, changed));
}

bool ListOwner::closeOpenedOutside()
{
    bool any = false;
    underLock(false, [&] {
        const std::vector<OpenedOutside> opened = CloseOpenedOutside(m_ctx, m_list);
        if (opened.empty())
            return;
        any = true;
        m_held.showMessage(OpenedOutsideMessage(m_list, opened));
    });
    return any;
}

void ListOwner::catchUp()
{
    if (m_fs.fileStamp(m_listFile) == m_stamp)
        return;
    std::vector<std::string> selected;
    for (const DirEntry& row : m_list)
        if (row.selected)
            selected.emplace_back(row.path());
    load();
    for (const std::string& path : selected)
        FindDir(m_list, path);
}

void ListOwner::logIn(const std::function<bool(DirList&)>& work)
{
    underLock(true, [&] {
        if (work && work(m_list))
            save();
    });
}

void ListOwner::edit(const std::function<void(DirList&)>& work)
{
    underLock(false, [&] {
        work(m_list);
        save();
    });
}

void ListOwner::reload()
{
    underLock(false, [&] {
        load();
        save();
    });
}

ListOwner::Outcome ListOwner::commandLineLock(const std::string& path)
{
    Outcome outcome = Outcome::NotFound;
    underLock(true, [&] {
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
                save();
                if (LockDir(m_ctx, m_list, m_list.size() - 1, false))
                    outcome = Outcome::Done;
            }
        }
        save();
    });
    return outcome;
}

ListOwner::Outcome ListOwner::commandLineUnlock(const std::string& path)
{
    Outcome outcome = Outcome::NotFound;
    underLock(true, [&] {
        if (const auto row = FindListedFolder(m_list, path)) {
            switch (UnlockDir(m_ctx, m_list, *row, false)) {
            case UnlockResult::Unlocked:
                outcome = Outcome::Done;
                break;
            case UnlockResult::StillLocked:
                outcome = Outcome::Refused;
                m_held.showMessage(std::string(messages::kUnlockFailed) + "\r" + UnlockRefusedLine(m_fs, m_list[*row]));
                break;
            case UnlockResult::NotFound:
                outcome = Outcome::NotFound;
                break;
            }
        } else {
            std::string folder = path;
            if (folder.ends_with("..") && !m_fs.directoryExists(folder))
                folder.resize(folder.size() - 2);  // named by its locked name
            if (m_fs.directoryExists(folder) && !m_fs.folderAccess(folder).withdrawn)
                outcome = Outcome::Done;
        }
        save();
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

std::optional<std::size_t> FindListedFolder(DirList& list, std::string_view argument)
{
    std::string path = stripTrailingSeparators(std::string(argument));
    auto row = list.findPath(path);
    if (!row && path.size() > 2 && path.ends_with(".."))
        row = list.findPath(stripTrailingSeparators(path.substr(0, path.size() - 2)));
    if (row)
        list[*row].selected = true;  // as FindDir does: the found row becomes the current one
    return row;
}

}  // namespace cm::store
