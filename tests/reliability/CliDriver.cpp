// A command-line run of the tool (lock or unlock one folder once its password is accepted),
// through the same core routine as the password window, with the password given by this program
// instead of typed by a person. No windows: it needs no display.
//   cli_driver <tool folder> <folder> <JiaMi|JieMi> <password>

#include <cstdio>
#include <exception>
#include <string>

#include "app/CommandLine.h"
#include "app/LockRequest.h"
#include "store/ListOwner.h"
#include "platform/linux/LinuxFileSystem.h"
#include "store/DataPaths.h"
#include "store/PasswordFile.h"

namespace {

class Printed final : public cm::store::UserNotifier {
public:
    void showMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

}  // namespace

int main(int argc, char** argv)
{
    using namespace cm;
    if (argc != 5) {
        std::fprintf(stderr, "usage: cli_driver <tool folder> <folder> <JiaMi|JieMi> <password>\n");
        return 2;
    }
    const std::string exeDir = std::string(argv[1]) + "/";
    platform::LinuxFileSystem fs;
    Printed printed;
    const store::StoreContext ctx{fs, printed};
    try {
        if (!store::CheckPassword(ctx, store::UserFilePath(exeDir), argv[4]))
            return 3;
        store::ListOwner owner(fs, printed, ctx.lineKey, store::ItemFilePath(exeDir));
        app::RunLockRequest(owner, exeDir, app::CommandLine::parse({argv[2], argv[3]}));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 4;
    }
    return 0;
}
