#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cm::platform {

/// Reads lines from the bytes of a text file the way the tool's data files are read: a line ends
/// at LF or CR LF, a CR not followed by LF is dropped, byte 26 ends the file, and reading past
/// the end yields empty lines.
class TextLineReader final {
public:
    explicit TextLineReader(std::string_view bytes);

    bool atEnd() const noexcept { return m_pos >= m_end; }
    std::string readLine();
    /// Same as readLine(), reusing the caller's buffer.
    void readLine(std::string& line);
    void skipLine();
    /// 1-based number of the line that the next readLine() returns.
    std::size_t nextLineNumber() const noexcept { return m_lineNumber; }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::size_t m_lineNumber = 1;
};

/// Collects lines, each ended by CR LF, for one whole-file write.
class TextLineWriter final {
public:
    void writeLine(std::string_view line)
    {
        m_bytes.append(line);
        m_bytes.append("\r\n");
    }

    void reserve(std::size_t bytes) { m_bytes.reserve(bytes); }
    const std::string& bytes() const noexcept { return m_bytes; }

private:
    std::string m_bytes;
};

}  // namespace cm::platform
