// The INI reader and writer: any file content can be read, StrToIntDef agrees with a plain
// reference on any text, and a written value reads back from a fresh instance.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "MemoryFileSystem.h"
#include "config/IniFiles32.h"

namespace {

using namespace cm;

constexpr std::size_t kMaxNames = 4;

// The reader trims every byte up to and including the space.
bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of(separators, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Section names, keys and raw values as the input spells them, to query and write with.
struct Names {
    std::vector<std::string> sections;
    std::vector<std::string> keys;
    std::vector<std::string> values;
};

Names namesIn(std::string_view bytes)
{
    Names names;
    for (const std::string_view line : split(bytes, std::string_view("\r\n\0", 3))) {
        const std::string_view bare = trim(line);
        if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
            if (names.sections.size() < kMaxNames)
                names.sections.emplace_back(bare.substr(1, bare.size() - 2));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        if (names.keys.size() < kMaxNames)
            names.keys.emplace_back(trim(line.substr(0, eq)));
        if (names.values.size() < kMaxNames)
            names.values.emplace_back(line.substr(eq + 1));
    }
    return names;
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

// The documented conversion, written the plain way with a wide accumulator.
std::optional<std::int32_t> referenceStrToInt(std::string_view text)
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
            return std::nullopt;
        std::uint64_t value = 0;
        for (; pos < text.size(); ++pos) {
            const int digit = hexDigit(text[pos]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        auto pattern = static_cast<std::uint32_t>(value);
        if (negative)
            pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }
    if (pos == text.size())
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (text[pos] < '0' || text[pos] > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > 2147483648LL)
            return std::nullopt;
    }
    if (!negative && magnitude > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

void checkStrToInt(const std::string& text)
{
    const auto expected = referenceStrToInt(text);
    FUZZ_CHECK(config::StrToIntDef(text, 7) == expected.value_or(7));
    FUZZ_CHECK(config::StrToIntDef(text, -8) == expected.value_or(-8));
}

void checkReads(const config::TIniFile32& ini, const std::string& section, const std::string& key)
{
    const std::string fallback = "\x01-none-";
    const std::string text = ini.ReadString(section, key, fallback);
    if (text != fallback) {
        FUZZ_CHECK(!text.empty());
        FUZZ_CHECK(!isBlank(text.front()) && !isBlank(text.back()));
        FUZZ_CHECK(text.find_first_of("\r\n") == std::string::npos);
    }
    const std::string plain = ini.ReadString(section, key, std::string());
    const std::int32_t number = ini.ReadInteger(section, key, 42);
    if (plain.empty())
        FUZZ_CHECK(number == 42);
    FUZZ_CHECK(ini.ReadBool(section, key, true) == (ini.ReadInteger(section, key, 1) != 0));
    FUZZ_CHECK(ini.ReadBool(section, key, false) == (ini.ReadInteger(section, key, 0) != 0));
}

// The names a written value is promised to read back under.
bool writable(std::string_view section, std::string_view key, std::string_view value)
{
    const auto clean = [](std::string_view text) {
        return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    };
    const auto untrimmed
        = [](std::string_view text) { return !text.empty() && !isBlank(text.front()) && !isBlank(text.back()); };
    return clean(section) && clean(key) && clean(value) && key.find('=') == std::string_view::npos
        && section.find(']') == std::string_view::npos && untrimmed(section) && untrimmed(key);
}

std::uint64_t hashOf(std::string_view bytes)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = "/opt/cindermoor/Cindermoor.ini";
    fuzz::MemoryFileSystem fs;
    fs.folders = {"/opt", "/opt/cindermoor"};
    fs.files[file] = bytes;

    checkStrToInt(bytes);

    try {
        config::TIniFile32 ini(fs, file);
        Names names = namesIn(bytes);
        for (const std::string& value : names.values)
            checkStrToInt(value);
        names.sections.insert(names.sections.end(), {"Option", "Data"});
        names.keys.insert(names.keys.end(), {"ShowToolbar", "skinfile", ""});
        for (const std::string& section : names.sections)
            for (const std::string& key : names.keys)
                checkReads(ini, section, key);

        // The text after a NUL is not part of the file as read: it names what to write there.
        std::string section, key, value;
        if (const auto nul = bytes.find('\0'); nul != std::string::npos) {
            const auto parts = split(std::string_view(bytes).substr(nul + 1), std::string_view("\0", 1));
            section = parts[0];
            key = parts.size() > 1 ? std::string(parts[1]) : std::string();
            value = parts.size() > 2 ? std::string(parts[2]) : std::string();
        } else {
            const std::uint64_t hash = hashOf(bytes);
            section = names.sections[hash % names.sections.size()];
            key = names.keys[(hash >> 16) % names.keys.size()];
            value = names.values.empty() ? std::string(" a value ") : names.values[(hash >> 32) % names.values.size()];
        }
        if (!writable(section, key, value))
            return 0;

        ini.WriteString(section, key, value);
        const config::TIniFile32 fresh(fs, file);
        FUZZ_CHECK(fresh.Lines() == ini.Lines());
        const std::string fallback = "\x01-none-";
        const std::string_view expected = trim(value);
        const std::string read = fresh.ReadString(section, key, fallback);
        if (read != (expected.empty() ? fallback : std::string(expected))) {
            std::fprintf(stderr, "wrote [%s] %s=%s, read back %s\n", section.c_str(), key.c_str(), value.c_str(),
                         read.c_str());
            FUZZ_CHECK(!"a written value reads back");
        }
        checkReads(fresh, section, key);
    } catch (const platform::FileError&) {
        return 0;
    } catch (const std::exception& error) {
        fuzz::unexpectedException(error);
    }
    return 0;
}
