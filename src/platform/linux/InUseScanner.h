#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace cm::platform::linux_fs {

/// A snapshot of the places where the user's processes work: their working folders, open files
/// and mapped files, as absolute paths. Linux lets a folder be renamed while it is in use, so
/// this is how a move learns that it would pull a folder from under a running program.
class InUseScanner final {
public:
    /// Reads /proc once, keeping processes whose real uid is the caller's real uid.
    static InUseScanner scan();
    /// Reads a process table laid out like /proc under procRoot, keeping processes of realUid.
    static InUseScanner scan(const std::string& procRoot, uid_t realUid);

    /// A snapshot of the given paths (in any order, duplicates allowed).
    explicit InUseScanner(std::vector<std::string> paths);

    /// True when some path is the folder itself or lies below it. The folder must be canonical
    /// (absolute, no trailing separator, no symbolic links), as the kernel reports paths so.
    bool isInUse(const std::string& canonicalFolder) const;

    /// The paths, sorted and without duplicates.
    const std::vector<std::string>& paths() const noexcept { return m_paths; }

private:
    std::vector<std::string> m_paths;
};

}  // namespace cm::platform::linux_fs
