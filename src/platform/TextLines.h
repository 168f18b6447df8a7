#pragma once

#include <cstddef>
#include <cstring>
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
    /// The next line as a view, without a copy: into the bytes themselves, or into the reader
    /// where a stray CR had to be dropped. Valid until the next read.
    std::string_view readLineView()
    {
        if (atEnd())
            return {};
        ++m_lineNumber;
        const char* data = m_bytes.data();
        const void* lf = std::memchr(data + m_pos, '\n', m_end - m_pos);
        const std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : m_end;
        std::string_view line(data + m_pos, stop - m_pos);
        m_pos = lf ? stop + 1 : m_end;
        if (m_strayCr)
            return withoutCrs(line);
        // The only CR a line can hold is the one of its CR LF ending.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }
    void skipLine();
    /// 1-based number of the line that the next readLine() returns.
    std::size_t nextLineNumber() const noexcept { return m_lineNumber; }
    /// How many lines the bytes hold before the end (a last line without LF counts).
    std::size_t lineCount() const noexcept { return m_lineCount; }

private:
    std::string_view withoutCrs(std::string_view line);

    std::string_view m_bytes;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::size_t m_lineNumber = 1;
    std::size_t m_lineCount = 0;
    bool m_strayCr = false;  // some CR is not followed by LF: lines need it taken out
    std::string m_scratch;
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
