#include "platform/TextLines.h"

#include <cstdint>
#include <cstring>

namespace cm::platform {

namespace {

constexpr char kEndOfFile = 26;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// The high bit of each byte of word that equals b, and no other bit.
constexpr std::uint64_t bytesEqual(std::uint64_t word, char b) noexcept
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t x = word ^ (kOnes * static_cast<std::uint8_t>(b));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

}  // namespace

TextLineReader::TextLineReader(std::string_view bytes)
    : m_bytes(bytes)
{
    const char* data = bytes.data();
    const void* eof = std::memchr(data, kEndOfFile, bytes.size());
    m_end = eof ? static_cast<std::size_t>(static_cast<const char*>(eof) - data) : bytes.size();

    // One pass, eight bytes a step (a list file has 400,000 lines): count the lines and look for
    // a CR that is not followed by LF, so that reading a line is a search for its LF only.
    std::size_t lineFeeds = 0;
    std::uint64_t strayCr = 0;
    std::uint64_t crAtTop = 0;  // the previous word ended in a CR
    std::size_t i = 0;
    for (; i + 8 <= m_end; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        const std::uint64_t lf = bytesEqual(word, '\n');
        const std::uint64_t cr = bytesEqual(word, '\r');
        lineFeeds += static_cast<std::size_t>(((lf >> 7) * kOnes) >> 56);
        strayCr |= cr & ~(lf >> 8) & ~(std::uint64_t{0x80} << 56);
        strayCr |= crAtTop & ~lf & 0x80;
        crAtTop = cr >> 56;
    }
    bool stray = strayCr != 0 || (crAtTop != 0 && (i == m_end || data[i] != '\n'));
    for (; i < m_end; ++i) {
        lineFeeds += data[i] == '\n';
        stray |= data[i] == '\r' && (i + 1 == m_end || data[i + 1] != '\n');
    }
    const bool endsInLineFeed = m_end > 0 && data[m_end - 1] == '\n';
    m_lineCount = lineFeeds + (m_end > 0 && !endsInLineFeed ? 1 : 0);
    m_strayCr = stray;
}

std::string TextLineReader::readLine()
{
    std::string line;
    readLine(line);
    return line;
}

void TextLineReader::readLine(std::string& line)
{
    line.assign(readLineView());
}

std::string_view TextLineReader::withoutCrs(std::string_view line)
{
    m_scratch.clear();
    for (const char c : line)
        if (c != '\r')
            m_scratch.push_back(c);
    return m_scratch;
}

void TextLineReader::skipLine()
{
    if (atEnd())
        return;
    ++m_lineNumber;
    const void* lf = std::memchr(m_bytes.data() + m_pos, '\n', m_end - m_pos);
    m_pos = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - m_bytes.data()) + 1 : m_end;
}

}  // namespace cm::platform
