#include "config/IniFiles32.h"

#include "platform/FileSystem.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace cm::config {
namespace {

// Settings files are tiny; the cap keeps a damaged or foreign file from exhausting memory.
constexpr std::uint64_t kMaxFileBytes = 16u * 1024u * 1024u;

bool isBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string> splitLines(std::string_view text)
{
    // A NUL byte ends the text; nothing after it is read.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

char foldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

// Lookup compares the raw line, so a header with blanks around it is never found.
std::optional<std::size_t> findSection(const std::vector<std::string>& lines, const std::string& section)
{
    const std::string header = "[" + section + "]";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (equalsIgnoringAsciiCase(lines[i], header))
            return i;
    }
    return std::nullopt;
}

// Unlike lookup, the end of a section is found on the trimmed line.
bool isHeader(std::string_view line)
{
    const auto text = trim(line);
    return !text.empty() && text.front() == '[' && text.back() == ']';
}

std::string_view keyOf(std::string_view line)
{
    const auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view{} : trim(line.substr(0, eq));
}

std::string_view valueOf(std::string_view line)
{
    const auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view{} : trim(line.substr(eq + 1));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

TIniFile32::TIniFile32(platform::FileSystem& fs, std::string fileName)
    : m_fs(fs)
    , m_fileName(std::move(fileName))
{
    if (m_fs.fileExists(m_fileName))
        m_lines = splitLines(m_fs.readFile(m_fileName, kMaxFileBytes));
}

std::string TIniFile32::ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const
{
    // Lines without "=" have the empty key; an empty key must not match them.
    if (key.empty())
        return defaultValue;
    const auto header = findSection(m_lines, section);
    if (!header)
        return defaultValue;
    // The key is matched before the header test: a key starting with "[" whose value ends with
    // "]" gives a line that looks like a header, and it must still read back.
    for (std::size_t i = *header + 1; i < m_lines.size(); ++i) {
        if (keyOf(m_lines[i]) == key) {
            const auto value = valueOf(m_lines[i]);
            return value.empty() ? defaultValue : std::string(value);
        }
        if (isHeader(m_lines[i]))
            break;
    }
    return defaultValue;
}

std::int32_t TIniFile32::ReadInteger(const std::string& section, const std::string& key,
                                     std::int32_t defaultValue) const
{
    std::string text = ReadString(section, key, std::string());
    // C-style hex prefix is accepted as the "$" form.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    return StrToIntDef(text, defaultValue);
}

bool TIniFile32::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile32::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const auto header = findSection(m_lines, section);
    if (!header) {
        m_lines.emplace_back();
        m_lines.push_back("[" + section + "]");
        if (!key.empty())
            m_lines.push_back(key + "=" + value);
    } else {
        std::size_t i = *header + 1;
        // As in ReadString: the key first, then the header test.
        while (i < m_lines.size() && keyOf(m_lines[i]) != key && !isHeader(m_lines[i]))
            ++i;
        const bool onKey = i < m_lines.size() && keyOf(m_lines[i]) == key;
        if (!key.empty()) {
            const auto iPos = static_cast<std::vector<std::string>::difference_type>(i);
            if (onKey)
                m_lines[i] = key + "=" + value;
            else
                m_lines.insert(m_lines.begin() + iPos, key + "=" + value);
        }
    }

    std::size_t size = 0;
    for (const auto& line : m_lines)
        size += line.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const auto& line : m_lines) {
        bytes += line;
        bytes += "\r\n";
    }
    m_fs.writeFileAtomic(m_fileName, bytes);
}

void TIniFile32::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

std::int32_t StrToIntDef(const std::string& text, std::int32_t fallback)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }

    if (pos < text.size() && text[pos] == '$') {
        ++pos;
        if (pos == text.size())
            return fallback;
        std::uint32_t pattern = 0;
        for (; pos < text.size(); ++pos) {
            const int digit = hexDigit(text[pos]);
            // A set top nibble means one more digit would not fit in 32 bits.
            if (digit < 0 || (pattern >> 28) != 0)
                return fallback;
            pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
        }
        // Hex is a bit pattern: unsigned wrap-around gives the two's-complement result.
        if (negative)
            pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }

    if (pos == text.size())
        return fallback;
    // The negative range reaches one further than the positive one.
    const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
    std::int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            return fallback;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit)
            return fallback;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace cm::config
