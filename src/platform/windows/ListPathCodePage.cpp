/*
 * Converts paths between UTF-8 text and bytes in the system ANSI code page, in both directions.
 * Pure ASCII is returned unchanged; other text goes through the code-page helpers, and a failed
 * conversion gives no value.
 */
#include "platform/ListPathCodePage.h"

#include <windows.h>

#include "platform/windows/WinText.h"

namespace cm::platform {

namespace {

bool plainAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

std::optional<std::string> listPathFromPath(std::string_view path)
{
    // ASCII bytes are the same in every ANSI code page, so no conversion is needed.
    if (plainAscii(path))
        return std::string(path);
    bool ok = false;
    std::string bytes = win::toCodePage(path, CP_ACP, &ok);
    if (!ok)
        return std::nullopt;
    return bytes;
}

std::optional<std::string> pathFromListPath(std::string_view bytes)
{
    if (plainAscii(bytes))
        return std::string(bytes);
    bool ok = false;
    std::string path = win::fromCodePage(bytes, CP_ACP, &ok);
    if (!ok)
        return std::nullopt;
    return path;
}

}  // namespace cm::platform
