// Locks and unlocks a batch of folders through the core's list owner, over and over, the way the
// tool does (lock the list file, load, reconcile, change, save). The kill harness stops it with SIGKILL at
// random moments.
//   kill_driver <tool folder>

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
    if (argc != 2) {
        std::fprintf(stderr, "usage: kill_driver <tool folder>\n");
        return 2;
    }
    const std::string exeDir = std::string(argv[1]) + "/";
    const std::string file = store::ItemFilePath(exeDir);
    platform::LinuxFileSystem fs;
    Quiet quiet;
    for (;;) {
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
