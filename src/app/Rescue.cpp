#include "app/Rescue.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>

#include <sodium.h>

#include "app/HandOff.h"
#include "app/Prompts.h"
#include "platform/FileSystem.h"
#include "store/DataPaths.h"
#include "store/DirList.h"
#include "store/DirListFile.h"
#include "store/DisguiseTable.h"
#include "store/LineScrambler.h"
#include "store/ListOwner.h"
#include "store/PasswordFile.h"
#include "store/StoreContext.h"
#include "store/UserNotifier.h"

namespace cm::app {

namespace {

using platform::WalkedFolder;
using platform::WalkStep;

constexpr std::string_view kDesktopIni = "desktop.ini";
constexpr std::uint64_t kDesktopIniMaxBytes = 256;

// "Foo.." but not "..", "..." or "....": the open name must be a name.
bool isLockedName(std::string_view name)
{
    if (name.size() <= 2 || !name.ends_with(".."))
        return false;
    const std::string_view open = name.substr(0, name.size() - 2);
    return open != "." && open != "..";
}

class Searcher final : public platform::FolderVisitor {
public:
    Searcher(const platform::FileSystem& fs, const std::atomic<bool>& cancel,
             const std::function<void(std::uint64_t)>& progress, RescueScan& scan)
        : m_cancel(cancel)
        , m_progress(progress)
        , m_scan(scan)
    {
        // On disk a disguise name is in the file system's encoding; the row keeps the table's.
        const auto& table = store::DisguiseTable();
        for (std::size_t i = 0; i < table.size(); ++i) {
            m_onDisk[i] = fs.fileNameFromAnsi(table[i].name);
            m_ownIni[i] = "[.ShellClassInfo]\r\nCLSID=" + std::string(table[i].classId) + "\r\n";
        }
    }

    WalkStep meet(const WalkedFolder& folder) override
    {
        if (m_cancel.load(std::memory_order_relaxed))
            return WalkStep::Stop;
        if (++m_scan.foldersSeen % kRescueProgressStep == 0 && m_progress)
            m_progress(m_scan.foldersSeen);

        const std::string_view name = folder.name();
        if (isLockedName(name)) {
            // Withdrawn but unmarked: the file system keeps no attributes; the owner tells then.
            if (folder.marked() || (folder.withdrawn() && folder.ownedByUser())) {
                const std::string& path = folder.path();
                found(folder, path.substr(0, path.size() - 2), false, {});
                return WalkStep::Skip;
            }
            return WalkStep::Enter;
        }
        if (!folder.withdrawn())
            return WalkStep::Enter;  // a disguise still readable shows its desktop.ini inside
        if (const auto disguise = disguiseNamed(name); disguise && (folder.ownedByUser() || folder.marked())) {
            found(folder, folder.path(), true, std::string(*disguise));
            return WalkStep::Skip;
        }
        if (folder.marked()) {
            // Only a disguise leaves a folder withdrawn at its own name. Root can still read which.
            found(folder, folder.path(), true, std::string(ownDisguise(folder).value_or("")));
            return WalkStep::Skip;
        }
        return WalkStep::Enter;
    }

    WalkStep holdsWatchedFile(const WalkedFolder& folder) override
    {
        const std::optional<std::string_view> disguise = ownDisguise(folder);
        if (!disguise)
            return WalkStep::Enter;  // the user's own desktop.ini
        // Under a disguise name it was renamed by the lock: its open name is lost, this one stays.
        found(folder, folder.path(), true, std::string(disguiseNamed(folder.name()).value_or(*disguise)));
        return WalkStep::Skip;
    }

    void unreadable(const WalkedFolder&) override { ++m_scan.foldersUnreadable; }

private:
    void found(const WalkedFolder& folder, std::string path, bool typeB, std::string disguise)
    {
        // Met again under another path: one folder, one row.
        if (const auto identity = folder.identity(); identity && !m_foundIdentities.insert(*identity).second)
            return;
        m_scan.found.push_back({folder.path(), std::move(path), typeB, std::move(disguise)});
    }

    // The table's name of a disguise name on disk.
    std::optional<std::string_view> disguiseNamed(std::string_view name) const
    {
        for (std::size_t i = 0; i < m_onDisk.size(); ++i)
            if (m_onDisk[i] == name)
                return store::DisguiseTable()[i].name;
        return std::nullopt;
    }

    // The disguise whose desktop.ini (exactly as the lock writes it) the folder holds.
    std::optional<std::string_view> ownDisguise(const WalkedFolder& folder) const
    {
        const std::optional<std::string> bytes = folder.readFile(kDesktopIni, kDesktopIniMaxBytes);
        if (!bytes)
            return std::nullopt;
        for (std::size_t i = 0; i < m_ownIni.size(); ++i)
            if (m_ownIni[i] == *bytes)
                return store::DisguiseTable()[i].name;
        return std::nullopt;
    }

    const std::atomic<bool>& m_cancel;
    const std::function<void(std::uint64_t)>& m_progress;
    RescueScan& m_scan;
    std::set<platform::FolderIdentity> m_foundIdentities;
    std::array<std::string, 12> m_onDisk;
    std::array<std::string, 12> m_ownIni;
};

// 1,010,102 rather than 1010102: counts of a large tree are read at a glance.
std::string grouped(std::uint64_t count)
{
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::string seconds(std::chrono::steady_clock::duration took)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::chrono::duration<double>(took).count());
    return text;
}

}  // namespace

RescueScan FindLockedFolders(platform::FolderWalker& walker, const platform::FileSystem& fs, const std::string& root,
                             const std::atomic<bool>& cancel, const std::function<void(std::uint64_t)>& progress)
{
    RescueScan scan;
    const auto start = std::chrono::steady_clock::now();
    Searcher searcher(fs, cancel, progress, scan);
    scan.end = walker.walk(root, kDesktopIni, searcher);
    scan.cancelled = scan.end == platform::WalkEnd::Stopped;
    scan.took = std::chrono::steady_clock::now() - start;
    std::sort(scan.found.begin(), scan.found.end(),
              [](const LockedFolder& a, const LockedFolder& b) { return a.onDisk < b.onDisk; });
    if (progress)
        progress(scan.foldersSeen);
    return scan;
}

std::vector<bool> FindListed(platform::FileSystem& fs, store::UserNotifier& notifier, std::uint8_t lineKey,
                             const std::string& exeDir, const std::vector<LockedFolder>& found)
{
    store::DirList list;
    store::LoadDirList({fs, notifier, lineKey}, list, store::ItemFilePath(exeDir), store::kSubItemCount);
    std::vector<bool> listed;
    listed.reserve(found.size());
    // As AddLockedFolders decides: by the path the row would have.
    for (const LockedFolder& folder : found)
        listed.push_back(list.findPath(folder.path).has_value());
    return listed;
}

RescueAdded AddLockedFolders(store::ListOwner& owner, const std::string& exeDir,
                             const std::vector<LockedFolder>& chosen)
{
    RescueAdded result;
    if (chosen.empty())
        return result;
    const store::CommandResult added = owner.addLocked(chosen);
    result.added = added.count(store::Outcome::Done);
    result.alreadyListed = added.count(store::Outcome::AlreadyListed);
    result.refused = added.count(store::Outcome::Refused);
    if (result.added > 0)
        WriteReloadSignal(owner.context().fs, exeDir);
    return result;
}

std::string DescribeLockedFolder(const platform::FileSystem& fs, const LockedFolder& folder)
{
    if (!folder.typeB)
        return folder.onDisk + "  (locked by renaming; opens as " + folder.path + ")";
    if (folder.disguiseName.empty())
        return folder.onDisk + "  (disguised)";
    return folder.onDisk + "  (disguised as " + fs.fileNameFromAnsi(folder.disguiseName) + ")";
}

std::string DescribeSearch(const RescueScan& scan, std::size_t listed)
{
    std::string text = (scan.cancelled ? "Stopped after " : "Looked at ") + grouped(scan.foldersSeen) + " folders in "
        + seconds(scan.took) + " s; found " + std::to_string(scan.found.size()) + " locked folder"
        + (scan.found.size() == 1 ? "" : "s");
    if (listed > 0)
        text += ", " + std::to_string(listed) + " of them listed already";
    text += '.';
    // What lies inside them was not searched: the user should know the search is not complete.
    if (scan.foldersUnreadable > 0) {
        text += ' ';
        text += grouped(scan.foldersUnreadable);
        text += " folders could not be opened; what they hold was not searched.";
    }
    return text;
}

std::string RescueRootProblem(const RescueScan& scan, const std::string& root)
{
    switch (scan.end) {
    case platform::WalkEnd::RootMissing:
        return "   The folder to search does not exist:\r" + root;
    case platform::WalkEnd::RootNotFolder:
        return "   Only a folder can be searched (a link is not followed):\r" + root;
    case platform::WalkEnd::Done:
    case platform::WalkEnd::Stopped:
        break;
    }
    return {};
}

int RunRescueOnTerminal(const TerminalRescue& run)
{
    const store::StoreContext& ctx = run.owner.context();
    platform::FileSystem& fs = ctx.fs;
    std::string typed = run.prompts.askPassword("Cindermoor", "Password:");
    const bool accepted = store::CheckPassword(ctx, store::UserFilePath(run.exeDir), typed);
    sodium_memzero(typed.data(), typed.size());
    if (!accepted) {
        run.prompts.showMessage("   The password is wrong. Nothing was searched.");
        return 1;
    }

    const std::atomic<bool> never{false};
    const RescueScan scan = FindLockedFolders(run.walker, fs, run.root, never, run.progress);
    if (const std::string problem = RescueRootProblem(scan, run.root); !problem.empty()) {
        run.prompts.showMessage(problem);
        return 1;
    }
    const std::vector<bool> listed = FindListed(fs, ctx.notifier, ctx.lineKey, run.exeDir, scan.found);
    const auto listedCount = static_cast<std::size_t>(std::count(listed.begin(), listed.end(), true));
    std::string text = DescribeSearch(scan, listedCount);
    for (std::size_t i = 0; i < scan.found.size(); ++i)
        text += "\r  " + DescribeLockedFolder(fs, scan.found[i]) + std::string(listed[i] ? kAlreadyListedNote : "");
    run.prompts.showMessage(text);
    if (scan.found.empty())
        return 0;
    if (listedCount == scan.found.size()) {
        run.prompts.showMessage("Nothing to add: the list names every folder found.");
        return 0;
    }

    const std::string answer
        = run.prompts.askText("Cindermoor",
                              listedCount > 0 ? "Add the others to the list as locked folders? (y/n)"
                                              : "Add them to the list as locked folders? (y/n)");
    if (answer != "y" && answer != "Y" && answer != "yes") {
        run.prompts.showMessage("Nothing was added.");
        return 0;
    }
    const RescueAdded added = AddLockedFolders(run.owner, run.exeDir, scan.found);
    run.prompts.showMessage("Added " + std::to_string(added.added) + " to the list; "
                            + std::to_string(added.alreadyListed) + " were listed already.");
    return added.refused > 0 ? 1 : 0;
}

}  // namespace cm::app
