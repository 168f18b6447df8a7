#include "platform/InstanceMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileError.h"
#include "platform/linux/XdgPaths.h"

namespace cm::platform {

namespace {

/// An flock on a file in the folder. The kernel drops it when the process ends in any way, so a
/// crashed instance never blocks the next one, and nothing has to be cleaned up.
class FlockInstanceMutex final : public InstanceMutex {
public:
    FlockInstanceMutex(const std::string& folder, const std::string& name)
    {
        // Anyone who can reach the lock file can hold it and keep every start of ours out.
        if (::mkdir(folder.c_str(), 0700) == 0)
            ::chmod(folder.c_str(), 0700);
        if (!isPrivateFolder(folder))
            throw FileError(folder, "not a private folder of this user, so the instance lock is not kept there");
        const std::string path = folder + "/" + name;
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (m_fd < 0)
            throw FileError(path, std::strerror(errno));
        struct stat info {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
            ::close(m_fd);
            throw FileError(path, "the instance lock file is not a file of this user");
        }
        int result = 0;
        while ((result = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
        if (result == 0)
            return;
        m_alreadyExists = errno == EWOULDBLOCK;
        ::close(m_fd);
        m_fd = -1;
    }

    ~FlockInstanceMutex() override
    {
        // The file stays: removing it would let a newcomer lock a fresh file while a waiter
        // still holds the old one open.
        if (m_fd >= 0)
            ::close(m_fd);
    }

    FlockInstanceMutex(const FlockInstanceMutex&) = delete;
    FlockInstanceMutex& operator=(const FlockInstanceMutex&) = delete;

    bool alreadyExists() const override { return m_alreadyExists; }

private:
    int m_fd = -1;
    bool m_alreadyExists = false;
};

}  // namespace

std::unique_ptr<InstanceMutex> createInstanceMutex(const std::string& folder, const std::string& name)
{
    return std::make_unique<FlockInstanceMutex>(folder, name);
}

}  // namespace cm::platform
