#include "platform/windows/ShellOpener.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/FileError.h"
#include "platform/windows/WinText.h"

namespace cm::platform {

void ShellOpener::openDocument(const std::string& target)
{
    if (target.empty())
        return;
    std::wstring wide;
    try {
        wide = win::widen(target, "document");
    } catch (const FileError&) {
        return;  // no such document, and nothing is reported
    }
    // Shell extensions that handle the verb may be COM objects; a thread without COM (the
    // terminal runs) gets it for the call.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com))
        CoUninitialize();
}

}  // namespace cm::platform
