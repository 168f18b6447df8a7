#include "platform/Process.h"

#include <windows.h>

#include <atomic>
#include <string_view>

#include "platform/FileError.h"
#include "platform/PathSeparator.h"
#include "platform/windows/WinText.h"

namespace cm::platform {

std::string executablePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            throw FileError("running executable", win::errorText(GetLastError()));
        // A name that fills the buffer may have been cut short.
        if (length < size) {
            buffer.resize(length);
            return win::narrow(buffer, "executable path");
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string executableFolder()
{
    const std::string path = executablePath();
    return path.substr(0, path.rfind(kPathSeparator) + 1);
}

// Windows gives it without a trailing "\" but on a drive's root ("C:" alone would mean that
// drive's own working folder).
std::string workingFolder()
{
    std::wstring buffer;
    for (;;) {
        const DWORD needed = GetCurrentDirectoryW(0, nullptr);
        if (needed == 0)
            return {};
        buffer.assign(needed, L'\0');
        const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
        if (length == 0)
            return {};
        // Changed by another thread between the two calls: ask again.
        if (length < needed) {
            buffer.resize(length);
            break;
        }
    }
    try {
        return win::narrow(buffer, "working folder");
    } catch (const FileError&) {
        return {};  // a name the tool's strings cannot hold is as good as unreadable
    }
}

bool folderWritable(const std::string& folder)
{
    // The folder's read-only attribute says nothing about this; only creating a file tells.
    static std::atomic<unsigned> attempt{0};
    if (folder.empty())
        return false;
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/')
        prefix += '\\';
    prefix += ".cindermoor-write-test-" + std::to_string(GetCurrentProcessId()) + "-";
    for (int tries = 0; tries < 16; ++tries) {
        std::wstring path;
        try {
            path = win::longPath(prefix + std::to_string(attempt++) + ".tmp");
        } catch (const FileError&) {
            return false;  // not valid UTF-8, so no such folder
        }
        // Gone with the handle, even if this process dies before closing it.
        const HANDLE file
            = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

}  // namespace cm::platform
