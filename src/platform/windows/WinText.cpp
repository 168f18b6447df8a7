/*
 * Converts text between UTF-8, UTF-16 and other code pages with MultiByteToWideChar and
 * WideCharToMultiByte, each time first asking the needed length and then filling a buffer of that
 * length. Strict flags make invalid input fail rather than be replaced: widen and narrow throw
 * FileError naming what is being converted, while fromCodePage and toCodePage answer empty and
 * report through ok. longPath gives a path its long Win32 form, and errorText turns a system error
 * code into trimmed UTF-8 text.
 */
#include "platform/windows/WinText.h"

#include <windows.h>

#include "platform/FileError.h"

namespace cm::platform::win {

namespace {

[[noreturn]] void refuse(const char* what, std::string_view detail)
{
    // The message names the thing converted, such as "path", followed by why it failed.
    throw FileError(std::string(what), "cannot be converted: " + std::string(detail));
}

}  // namespace

std::wstring widen(std::string_view utf8, const char* what)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    // With MB_ERR_INVALID_CHARS any invalid byte sequence makes this length query return 0 instead
    // of substituting characters.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        refuse(what, "not valid UTF-8");
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view utf16, const char* what)
{
    if (utf16.empty())
        return {};
    const int size = static_cast<int>(utf16.size());
    const int length
        = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        refuse(what, "not valid UTF-16");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::string fromCodePage(std::string_view bytes, unsigned codePage, bool* ok)
{
    // ok reads true for an empty input too, so an empty result with ok true means there was
    // nothing to convert.
    if (ok)
        *ok = true;
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        if (ok)
            *ok = false;
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
    // The code page is reached through UTF-16: bytes to wide characters here, then on to UTF-8.
    return narrow(wide);
}

std::string toCodePage(std::string_view utf8, unsigned codePage, bool* ok)
{
    if (ok)
        *ok = true;
    if (utf8.empty())
        return {};
    std::wstring wide;
    try {
        wide = widen(utf8);
    } catch (const FileError&) {
        if (ok)
            *ok = false;
        return {};
    }
    const int size = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    // UTF-7 and UTF-8 take no default character; every other code page reports a loss.
    const bool utf = codePage == CP_UTF8 || codePage == CP_UTF7;
    // No best fit: a character without its own form must fail, not turn into a look-alike (a
    // fullwidth "Ａ" into "A" would name another folder).
    const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length
        = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, utf ? nullptr : &lossy);
    // The loss is checked after the length query already, before any buffer is made.
    if (length <= 0 || lossy) {
        if (ok)
            *ok = false;
        return {};
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), length, nullptr, utf ? nullptr : &lossy);
    if (lossy) {
        if (ok)
            *ok = false;
        return {};
    }
    return bytes;
}

std::wstring longPath(std::string_view utf8Path)
{
    std::wstring path = widen(utf8Path, "path");
    // Slashes become backslashes first, since a "\\?\" path takes every character literally.
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    if (path.starts_with(L"\\\\?\\"))
        return path;
    // Example: "C:/a/b" becomes "\\?\C:\a\b". A drive-relative "C:a" or a relative "a\b" falls
    // through and is returned unchanged.
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return L"\\\\?\\" + path;
    // A UNC path "\\server\share" becomes "\\?\UNC\server\share".
    if (path.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

std::string errorText(unsigned long code)
{
    wchar_t* buffer = nullptr;
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // When the system has no text for the code, the fallback is "error " followed by the number.
    std::wstring text = length && buffer ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
    if (buffer)
        LocalFree(buffer);
    // Trailing line breaks, spaces and periods are cut, so "Access is denied.\r\n" becomes "Access
    // is denied" and fits inside a longer message.
    while (!text.empty()
           && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    try {
        return narrow(text);
    } catch (const FileError&) {
        // Falls back to the number rather than throwing while an error is being reported.
        return "error " + std::to_string(code);
    }
}

}  // namespace cm::platform::win
