#pragma once

#include <unistd.h>

namespace cm::platform::linux_fs {

/// Closes a file descriptor when it goes out of scope; a negative one is none.
class FdGuard final {
public:
    explicit FdGuard(int fd) noexcept
        : m_fd(fd)
    {
    }
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

}  // namespace cm::platform::linux_fs
