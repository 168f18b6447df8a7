#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace cm::platform::linux_fs {

/// A snapshot of the places where the user's processes work: their working folders, open files
/// and mapped files, as absolute paths. Linux lets a folder be renamed while it is in use, so
/// this is how a move learns that it would pull a folder from under a running program.
class InUseScanner final {
public:
    /// Reads /proc once, keeping processes whose real uid is the caller's real uid. The caller's
    /// own working folder is left out: started from a shell inside a folder, the tool would
    /// otherwise hold the very folder it is asked to lock. Its open and mapped files still count.
    static InUseScanner scan();
    /// Reads a process table laid out like /proc under procRoot, keeping processes of realUid and
    /// leaving out the working folder of ownPid.
    static InUseScanner scan(const std::string& procRoot, uid_t realUid, pid_t ownPid);

    /// A snapshot of the given paths (in any order, duplicates allowed), held by no known program.
    explicit InUseScanner(std::vector<std::string> paths);
    /// A snapshot of programs and the paths each one holds.
    InUseScanner(std::vector<FolderUser> programs, std::vector<std::pair<std::string, std::size_t>> heldPaths);

    /// True when some path is the folder itself or lies below it. The folder must be canonical
    /// (absolute, no trailing separator, no symbolic links), as the kernel reports paths so.
    bool isInUse(const std::string& canonicalFolder) const;

    /// The programs that hold the folder itself or a path below it, each once, in the order of
    /// the process table.
    std::vector<FolderUser> users(const std::string& canonicalFolder) const;

    /// The paths, sorted and without duplicates.
    const std::vector<std::string>& paths() const noexcept { return m_paths; }

private:
    std::vector<std::string> m_paths;
    std::vector<FolderUser> m_programs;
    std::vector<std::pair<std::string, std::size_t>> m_held;  // path and program, sorted by path
};

}  // namespace cm::platform::linux_fs
