#include "platform/linux/XdgOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

namespace cm::platform {

void XdgOpener::openDocument(const std::string& target)
{
    // "--" would be taken as the target by xdg-open; a target that starts with "-" is refused.
    if (target.empty() || target.front() == '-')
        return;
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
        // xdg-open may wait for the program it starts; reap it beside us, never block on it.
        std::thread([child] {
            int status = 0;
            ::waitpid(child, &status, 0);
        }).detach();
    }
}

}  // namespace cm::platform
