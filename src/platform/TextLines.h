#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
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
    /// Over bytes the reader may change: a line with a stray CR is closed up where it stands, so
    /// that every view it hands out stays valid as long as the bytes.
    struct InPlace {};
    TextLineReader(InPlace, std::span<char> bytes);

    bool atEnd() const noexcept { return m_pos >= m_end; }
    std::string readLine();
    /// Same as readLine(), reusing the caller's buffer.
    void readLine(std::string& line);
    /// The next line as a view, without a copy: into the bytes themselves, or into the reader
    /// where a stray CR had to be dropped from bytes it may not change (valid until the next read).
    std::string_view readLineView()
    {
        if (atEnd())
            return {};
        ++m_lineNumber;
        const std::size_t stop = nextLineFeed();
        std::string_view line(m_bytes.data() + m_pos, stop - m_pos);
        m_pos = stop < m_end ? stop + 1 : m_end;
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
    // Line feeds are found 64 bytes at a time: a bit per byte of the block at m_block, for those
    // not yet read. A list file has 400,000 short lines; a search call per line costs more.
    static constexpr std::size_t kBlock = 64;

    std::size_t nextLineFeed() noexcept
    {
        while (m_lineFeeds == 0) {
            if (m_block + kBlock >= m_end)
                return m_end;
            m_block += kBlock;
            m_lineFeeds = lineFeedsAt(m_block);
        }
        const std::size_t at = m_block + static_cast<std::size_t>(std::countr_zero(m_lineFeeds));
        m_lineFeeds &= m_lineFeeds - 1;
        return at;
    }
    std::uint64_t lineFeedsAt(std::size_t block) const noexcept;
    std::string_view withoutCrs(std::string_view line);

    std::string_view m_bytes;
    char* m_writable = nullptr;  // m_bytes, where the reader may change them
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::size_t m_block = 0;
    std::uint64_t m_lineFeeds = 0;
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
