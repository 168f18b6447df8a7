#pragma once

#include <string>
#include <vector>

namespace cm::app {

/// The command line as start-up reads it. Arguments are compared exactly, letter case included.
struct CommandLine {
    std::vector<std::string> arguments;  ///< without the program name and without "-nosplash"
    bool noSplash = false;  ///< skip the start-up pause

    /// Parses the arguments that follow the program name.
    static CommandLine parse(const std::vector<std::string>& argv);

    /// Argument n (1-based), or empty.
    const std::string& argument(std::size_t n) const;

    /// `Uninstall` as argument 1.
    bool isUninstall() const;
    /// A folder then `AppectList`.
    bool isAddRequest() const;
    /// At least two arguments and argument 2 is not `AppectList`: one lock or unlock behind the
    /// password window (only `JiaMi` and `JieMi` change anything).
    bool isCommandLineMode() const;
    /// Argument 2 is `JiaMi` or `JieMi`.
    bool isLockOrUnlock() const;
    /// A folder then `Rescue`: search its tree for folders this tool locked.
    bool isRescue() const;
    /// A verb that acts on its folder in this process behind the password window, also while
    /// another instance runs: `JiaMi`, `JieMi` or `Rescue`. Its folder is made absolute and clean.
    bool actsOnFolder() const;
};

}  // namespace cm::app
