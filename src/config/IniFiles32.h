#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cm::platform {
class FileSystem;
}

namespace cm::config {

/// The tool's own INI reader and writer, for the small settings files beside the executable.
/// It keeps the whole file as lines and has its own rules: section headers are matched whole
/// (not trimmed) without regard to letter case, keys are matched exactly, the first of equal
/// keys wins, an empty value reads as the default, and every write rewrites the whole file at
/// once (whole or not at all). File errors reach the caller as platform::FileError.
class TIniFile32 final {
public:
    /// Loads the file when it exists; a missing file reads as empty and nothing is created.
    TIniFile32(platform::FileSystem& fs, std::string fileName);

    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    const std::string& FileName() const noexcept { return m_fileName; }
    const std::vector<std::string>& Lines() const noexcept { return m_lines; }

private:
    platform::FileSystem& m_fs;
    std::string m_fileName;
    std::vector<std::string> m_lines;
};

/// Delphi-style text-to-integer conversion with a fallback: an optional sign and decimal digits,
/// or hexadecimal digits after "$"; anything else, or a value outside 32 bits, gives the fallback.
std::int32_t StrToIntDef(const std::string& text, std::int32_t fallback);

}  // namespace cm::config
