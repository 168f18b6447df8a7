#include "platform/windows/WinPaths.h"

#include <windows.h>
#include <shlobj.h>
// Defines the known folders' ids here, so that no import library for them is needed.
#include <initguid.h>
#include <knownfolders.h>

#include "platform/FileError.h"
#include "platform/windows/WinText.h"

namespace cm::platform {

std::string localAppDataFolder()
{
    PWSTR found = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &found);
    std::wstring path = SUCCEEDED(result) && found ? std::wstring(found) : std::wstring();
    CoTaskMemFree(found);  // also owed after a failure
    if (path.empty())
        throw FileError("%LOCALAPPDATA%", win::errorText(static_cast<unsigned long>(result)));
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return win::narrow(path, "%LOCALAPPDATA%");
}

}  // namespace cm::platform
