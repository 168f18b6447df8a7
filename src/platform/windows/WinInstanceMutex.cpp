#include "platform/InstanceMutex.h"

#include <windows.h>

#include "platform/FileError.h"
#include "platform/windows/WinText.h"

namespace cm::platform {

namespace {

/// A named mutex in this session's namespace. The object lives as long as a handle to it is
/// open, and Windows closes the handles of a process that ends in any way, so a crashed
/// instance never blocks the next one.
class WinInstanceMutex final : public InstanceMutex {
public:
    explicit WinInstanceMutex(const std::string& name)
    {
        const std::string fullName = "Local\\" + name;
        const std::wstring wide = win::widen(fullName, "instance mutex name");
        SetLastError(ERROR_SUCCESS);
        m_handle = CreateMutexW(nullptr, FALSE, wide.c_str());
        const DWORD error = GetLastError();
        if (!m_handle) {
            // Made by another user in this session, so we cannot open it: as with a lock file of
            // another user, this is not ours to decide.
            if (error == ERROR_ACCESS_DENIED)
                throw FileError(fullName, win::errorText(error));
            return;
        }
        if (error == ERROR_ALREADY_EXISTS) {
            m_alreadyExists = true;
            // Only the owner holds it: a process that hands off and lingers must not keep the
            // mutex alive after the owner has quit.
            CloseHandle(m_handle);
            m_handle = nullptr;
        }
    }

    ~WinInstanceMutex() override
    {
        if (m_handle)
            CloseHandle(m_handle);
    }

    WinInstanceMutex(const WinInstanceMutex&) = delete;
    WinInstanceMutex& operator=(const WinInstanceMutex&) = delete;

    bool alreadyExists() const override { return m_alreadyExists; }

private:
    HANDLE m_handle = nullptr;
    bool m_alreadyExists = false;
};

}  // namespace

// The folder holds the lock file elsewhere; a Windows mutex needs none.
std::unique_ptr<InstanceMutex> createInstanceMutex(const std::string& /*folder*/, const std::string& name)
{
    return std::make_unique<WinInstanceMutex>(name);
}

}  // namespace cm::platform
