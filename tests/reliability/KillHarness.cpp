// Kills the driver with SIGKILL at random moments and checks, after each kill, that start-up
// reconciliation leaves every folder reachable through the list: the listed ones (some closed by
// their owner, mode 000, which they must keep) and one that the driver adds and removes.
//   kill_harness <kill_driver> [--kills N] [--folders N] [--seed S]
// Prints the figures; exits 1 when a folder was unreachable, a list file damaged, a locked folder
// open to others or an open folder without the mode it had.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "platform/FileError.h"
#include "platform/linux/LinuxFileSystem.h"
#include "store/DataPaths.h"
#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/Reconcile.h"

namespace {

using namespace cm;
namespace fsys = std::filesystem;

class Quiet final : public store::UserNotifier {
public:
    void showMessage(const std::string&) override {}
};

struct Figures {
    int kills = 0;
    int unreachable = 0;  // folders on disk under a name the list does not know
    int mismatched = 0;  // rows whose state does not match the disk after reconciling
    int damagedLists = 0;  // list files that would not load or had lost rows
    int openWhileLocked = 0;  // locked rows whose folder others could still open
    int wrongModeWhileOpen = 0;  // open rows whose folder lost the mode it had before its locks
    long reconciledRows = 0;
    int leftoverTempFiles = 0;
};

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

// Judged from the disk alone. Nothing inside a folder closed to us can be read (unless we are
// root), so a closed folder at its path counts as disguised.
std::string stateOnDisk(const platform::LinuxFileSystem& fs, const store::DirEntry& row)
{
    const std::string path(row.path());
    const bool atPath = fs.directoryExists(path);
    if (row.disguiseName().empty()) {
        const bool atLocked = fs.directoryExists(path + store::LockSuffix());
        if (atPath == atLocked)
            return "?";
        return atPath ? std::string(store::kStateDecrypted) : std::string(store::kStateEncrypted);
    }
    if (!atPath)
        return "?";
    const bool disguised = modeOf(path) == 0 || store::HasOwnDesktopIni(fs, path);
    return disguised ? std::string(store::kStateTypeB) : std::string(store::kStateDecrypted);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kill_harness <kill_driver> [--kills N] [--folders N] [--seed S]\n");
        return 2;
    }
    const std::string driver = argv[1];
    int kills = 200, folders = 1000;
    unsigned seed = std::random_device{}();
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--kills")
            kills = std::atoi(argv[i + 1]);
        else if (flag == "--folders")
            folders = std::atoi(argv[i + 1]);
        else if (flag == "--seed")
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }

    char pattern[] = "/tmp/cindermoor-kill-XXXXXX";
    const std::string root = std::string(mkdtemp(pattern)) + "/";
    const std::string exeDir = root + "tool/";
    const std::string data = root + "data/";
    fsys::create_directories(exeDir + "Image");
    fsys::create_directories(data);

    platform::LinuxFileSystem fs;
    Quiet quiet;
    const store::StoreContext ctx{fs, quiet};
    const std::string file = store::ItemFilePath(exeDir);
    const mode_t folderMode = 0751;  // not the default, so that a guessed mode shows
    // Every seventh renamed folder was closed by its owner: it must come back closed.
    const auto modeFor = [&](const std::string& path) {
        const std::string name = fsys::path(path).filename().string();
        const auto dash = name.rfind('-');
        const int i = dash == std::string::npos ? -1 : std::atoi(name.c_str() + dash + 1);
        return i >= 0 && i % 7 == 0 && i % 10 != 9 ? mode_t{0} : folderMode;
    };
    const std::string unlisted = data + "unlisted";
    fsys::create_directory(unlisted);
    ::chmod(unlisted.c_str(), folderMode);
    {
        store::DirList list;
        for (int i = 0; i < folders; ++i) {
            const std::string path = data + "folder-" + std::to_string(i);
            fsys::create_directory(path);
            ::chmod(path.c_str(), modeFor(path));
            // Every tenth folder is disguised in place, the rest are locked by renaming.
            store::AddDir(ctx, list, path, store::kStateDecrypted, i % 10 == 9 ? "Fonts" : "");
        }
        store::SaveDirList(ctx, list, file);
    }

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(1, 120);
    Figures figures;
    for (int round = 0; round < kills; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            execl(driver.c_str(), driver.c_str(), exeDir.c_str(), unlisted.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(static_cast<useconds_t>(delayMs(random)) * 1000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFSIGNALED(status)) {
            std::fprintf(stderr, "the driver ended by itself (status %d)\n", status);
            return 1;
        }
        ++figures.kills;

        // What start-up does after a crash: load, reconcile, save what changed.
        store::DirList list;
        try {
            store::LoadDirList(ctx, list, file, store::kSubItemCount);
        } catch (const std::exception& error) {
            ++figures.damagedLists;
            std::fprintf(stderr, "round %d: %s\n", round, error.what());
            continue;
        }
        if (static_cast<int>(list.size()) != folders && static_cast<int>(list.size()) != folders + 1) {
            ++figures.damagedLists;
            continue;
        }
        // Folders that look opened outside the tool are closed again first, as at every log-in.
        store::CloseOpenedOutside(ctx, list);
        const auto changed = store::ReconcileDirList(ctx, list);
        figures.reconciledRows += static_cast<long>(changed.size());
        if (!changed.empty())
            store::SaveDirList(ctx, list, file);

        std::set<std::string> known;
        for (const store::DirEntry& row : list) {
            if (stateOnDisk(fs, row) != row.stateWord())
                ++figures.mismatched;
            const std::string path(row.path());
            if (row.stateWord() == store::kStateDecrypted) {
                if (modeOf(path) != modeFor(path)) {
                    ++figures.wrongModeWhileOpen;
                    std::fprintf(stderr, "round %d: %s is open with mode %o, not %o\n", round, path.c_str(),
                                 modeOf(path), modeFor(path));
                }
            } else {
                const std::string folder
                    = row.stateWord() == store::kStateEncrypted ? path + store::LockSuffix() : path;
                figures.openWhileLocked += modeOf(folder) != 0;
            }
            const std::string name = fsys::path(row.path()).filename().string();
            known.insert(row.stateWord() == store::kStateEncrypted ? name + ".." : name);
        }
        for (const auto& entry : fsys::directory_iterator(data)) {
            const std::string name = entry.path().filename().string();
            if (known.count(name))
                continue;
            // Off the list and open, as before its lock: nothing was stranded.
            if (name == "unlisted" && modeOf(unlisted) == folderMode && !fs.folderAccess(unlisted).marked)
                continue;
            ++figures.unreachable;
            std::fprintf(stderr, "round %d: %s is on disk but not in the list\n", round, name.c_str());
        }
    }
    for (const auto& entry : fsys::directory_iterator(exeDir + "Image/Sub.."))
        figures.leftoverTempFiles += entry.path().filename().string().starts_with(".Item.fli.");

    std::printf("kill test: %d kills of a driver locking and unlocking %d folders (seed %u)\n", figures.kills, folders,
                seed);
    std::printf("  folders unreachable through the list: %d\n", figures.unreachable);
    std::printf("  rows not matching the disk after reconciling: %d\n", figures.mismatched);
    std::printf("  list files shortened or unreadable: %d\n", figures.damagedLists);
    std::printf("  locked folders others could open: %d\n", figures.openWhileLocked);
    std::printf("  open folders without their own mode: %d\n", figures.wrongModeWhileOpen);
    std::printf("  rows put right by reconciling: %ld\n", figures.reconciledRows);
    std::printf("  temporary files left by killed saves: %d\n", figures.leftoverTempFiles);
    for (const auto& entry : fsys::directory_iterator(data))
        ::chmod(entry.path().c_str(), 0700);
    fsys::remove_all(root);
    return figures.unreachable == 0 && figures.mismatched == 0 && figures.damagedLists == 0
            && figures.openWhileLocked == 0 && figures.wrongModeWhileOpen == 0
        ? 0
        : 1;
}
