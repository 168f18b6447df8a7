// Locks and unlocks a batch of folders through the core's list owner, over and over, the way the
// tool does (lock the list file, load, reconcile, change, save); between batches it locks an
// unlisted folder from the command line and takes it off the list again. The kill harness stops
// it with SIGKILL at random moments.
//   kill_driver <tool folder> <unlisted folder>

#include <cstdio>
#include <string>

#include "platform/linux/LinuxFileSystem.h"
#include "store/DataPaths.h"
#include "store/ListOwner.h"
#include "store/Locker.h"

namespace {

class Quiet final : public cm::store::UserNotifier {
public:
    void showMessage(const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv)
{
    using namespace cm;
    if (argc != 3) {
        std::fprintf(stderr, "usage: kill_driver <tool folder> <unlisted folder>\n");
        return 2;
    }
    const std::string exeDir = std::string(argv[1]) + "/";
    const std::string unlisted = argv[2];
    const std::string file = store::ItemFilePath(exeDir);
    platform::LinuxFileSystem fs;
    Quiet quiet;
    for (;;) {
        // The command line's lock of a folder the list does not name yet, then its removal
        // (which unlocks it first).
        store::ListOwner commandLine(fs, quiet, store::kDefaultLineKey, file);
        commandLine.commandLineLock(unlisted);
        commandLine.edit([&](store::DirList& list) {
            store::ClearDirSelection(list);
            if (store::FindListedFolder(list, unlisted))
                store::RemoveSelectedDirs(commandLine.context(), list, false);
        });

        // What a log-in does (lock the list file, load, reconcile), then one command over all rows.
        store::ListOwner owner(fs, quiet, store::kDefaultLineKey, file);
        owner.logIn([&](store::DirList& list) {
            // Lock all when most rows are open, else unlock all: every round renames the whole batch.
            std::size_t open = 0;
            for (const store::DirEntry& row : list)
                open += row.stateWord() == store::kStateDecrypted;
            list.selectAll();
            if (open * 2 >= list.size())
                store::LockSelectedDirs(owner.context(), list, false);
            else
                store::UnlockSelectedDirs(owner.context(), list, false);
            return true;
        });
    }
}
