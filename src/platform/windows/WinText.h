#pragma once

#include <string>
#include <string_view>

namespace cm::platform::win {

// The tool's strings are UTF-8 on Windows as on Linux; Win32 is called with UTF-16. These convert
// at that boundary. Invalid input is never passed on half-converted: it throws FileError naming
// the text's purpose.

/// UTF-8 to UTF-16. Throws FileError (with `what` in its message) on invalid UTF-8.
std::wstring widen(std::string_view utf8, const char* what = "text");
/// UTF-16 to UTF-8. Unpaired surrogates (possible in NTFS names) throw FileError.
std::string narrow(std::wstring_view utf16, const char* what = "text");

/// Text in a Windows code page (936 for the tool's GBK literals, CP_ACP for the system's ANSI
/// code page) to UTF-8; empty when a byte sequence is not valid in that code page.
std::string fromCodePage(std::string_view bytes, unsigned codePage, bool* ok = nullptr);
/// UTF-8 to a Windows code page. Sets ok to false (returning empty) when a character has no
/// form in that code page: such a text must be refused, never stored damaged.
std::string toCodePage(std::string_view utf8, unsigned codePage, bool* ok = nullptr);

/// The form of an absolute path that Win32 takes as it stands: "\\?\C:\..." ("\\?\UNC\..."
/// for a share), with "/" turned into "\". Names ending in dots or spaces are kept, and the
/// 260-character limit does not apply. A relative path is only converted, not prefixed.
std::wstring longPath(std::string_view utf8Path);

/// The text of a Win32 error code, in the system's language, without a trailing line break.
std::string errorText(unsigned long code);

}  // namespace cm::platform::win
