#include "platform/TextLines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace cm::platform {

namespace {

constexpr char kEndOfFile = 26;

struct BlockBits {
    std::uint64_t lineFeeds = 0;
    std::uint64_t carriageReturns = 0;
};

// A bit per byte of the count (at most 64) at data: which are LF, which are CR.
BlockBits blockBits(const char* data, std::size_t count) noexcept
{
    BlockBits bits;
#if defined(__SSE2__) || defined(_M_X64)
    if (count == 64) {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
            bits.lineFeeds |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))}
                << (16 * k);
            bits.carriageReturns |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))}
                << (16 * k);
        }
        return bits;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) {
        bits.lineFeeds |= std::uint64_t{data[i] == '\n'} << i;
        bits.carriageReturns |= std::uint64_t{data[i] == '\r'} << i;
    }
    return bits;
}

// Set bits of a word, without a call (the POPCNT instruction is not in every x86-64).
constexpr std::size_t bitCount(std::uint64_t x) noexcept
{
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::size_t>((x * 0x0101010101010101ull) >> 56);
}

}  // namespace

TextLineReader::TextLineReader(InPlace, std::span<char> bytes)
    : TextLineReader(std::string_view(bytes.data(), bytes.size()))
{
    m_writable = bytes.data();
}

TextLineReader::TextLineReader(std::string_view bytes)
    : m_bytes(bytes)
{
    const char* data = bytes.data();
    const void* eof = std::memchr(data, kEndOfFile, bytes.size());
    m_end = eof ? static_cast<std::size_t>(static_cast<const char*>(eof) - data) : bytes.size();

    // One pass, 64 bytes a step: count the lines and look for a CR that is not followed by LF,
    // so that reading a line is a search for its LF only.
    std::size_t lineFeeds = 0;
    std::uint64_t strayCr = 0;
    std::uint64_t crAtTop = 0;  // the previous block ended in a CR
    for (std::size_t at = 0; at < m_end; at += kBlock) {
        const BlockBits bits = blockBits(data + at, std::min(kBlock, m_end - at));
        lineFeeds += bitCount(bits.lineFeeds);
        strayCr |= crAtTop & ~bits.lineFeeds;
        strayCr |= bits.carriageReturns & ~(bits.lineFeeds >> 1) & ~(std::uint64_t{1} << 63);
        crAtTop = bits.carriageReturns >> 63;
    }
    m_lineFeeds = m_end > 0 ? lineFeedsAt(0) : 0;
    // A CR that ends the last block is followed by nothing.
    m_strayCr = strayCr != 0 || crAtTop != 0;
    const bool endsInLineFeed = m_end > 0 && data[m_end - 1] == '\n';
    m_lineCount = lineFeeds + (m_end > 0 && !endsInLineFeed ? 1 : 0);
}

std::uint64_t TextLineReader::lineFeedsAt(std::size_t block) const noexcept
{
    return blockBits(m_bytes.data() + block, std::min(kBlock, m_end - block)).lineFeeds;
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
    if (m_writable) {
        // Closed up where it stands: the line only gets shorter.
        char* out = m_writable + (line.data() - m_bytes.data());
        std::size_t size = 0;
        for (const char c : line)
            if (c != '\r')
                out[size++] = c;
        return {out, size};
    }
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
    const std::size_t stop = nextLineFeed();
    m_pos = stop < m_end ? stop + 1 : m_end;
}

}  // namespace cm::platform
