/*
 * Turns the arguments after the program name into a CommandLine, dropping the splash switch, and
 * sorts the run by arguments 1 and 2. With two or more arguments, argument 2 decides between an
 * add request and command-line mode.
 */
#include "app/CommandLine.h"

#include "app/ShellVerbs.h"

namespace cm::app {

CommandLine CommandLine::parse(const std::vector<std::string>& argv)
{
    CommandLine line;
    // The switch may stand anywhere; it is taken out so that it never counts as a folder or verb.
    for (const std::string& argument : argv) {
        if (argument == "-nosplash")
            line.noSplash = true;
        else
            line.arguments.push_back(argument);
    }
    return line;
}

const std::string& CommandLine::argument(std::size_t n) const
{
    // Static so that the returned reference stays valid after the call; n of 0 or past the end
    // gets it.
    static const std::string empty;
    return n >= 1 && n <= arguments.size() ? arguments[n - 1] : empty;
}

bool CommandLine::isUninstall() const
{
    return argument(1) == "Uninstall";
}

bool CommandLine::isAddRequest() const
{
    return arguments.size() >= 2 && argument(2) == kVerbAdd;
}

bool CommandLine::isCommandLineMode() const
{
    // Exactly one of isAddRequest and isCommandLineMode holds once there are two arguments; with
    // fewer, neither does.
    return arguments.size() >= 2 && argument(2) != kVerbAdd;
}

bool CommandLine::isLockOrUnlock() const
{
    return argument(2) == kVerbLock || argument(2) == kVerbUnlock;
}

bool CommandLine::isRescue() const
{
    return arguments.size() >= 2 && argument(2) == kVerbRescue;
}

bool CommandLine::actsOnFolder() const
{
    return isLockOrUnlock() || isRescue();
}

}  // namespace cm::app
