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
    // The process's one owner of the list, as in the tool.
    store::ListOwner owner(fs, quiet, store::kDefaultLineKey, file);
    for (;;) {
        // The command line's lock of a folder the list does not name yet, then its removal
        // (which unlocks it first).
        owner.commandLineLock(unlisted);
        owner.remove(store::Rows::named({unlisted}), false);

        // What a log-in does (lock the list file, load, reconcile), then one command over all rows.
        owner.logIn([&] {
            // Lock all when most rows are open, else unlock all: every round renames the whole batch.
            std::size_t open = 0;
            for (const store::DirEntry& row : owner.list())
                open += row.stateWord() == store::kStateDecrypted;
            if (open * 2 >= owner.list().size())
                owner.lockAll(false);
            else
                owner.unlockAll(false);
            return true;
        });
        owner.logOut();
    }
}
