#include "store/LineScrambler.h"

#include <algorithm>
#include <cstring>

namespace cm::store {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Whether any of the eight bytes of a word equals b.
constexpr bool hasByte(std::uint64_t word, std::uint8_t b) noexcept
{
    const std::uint64_t x = word ^ (kOnes * b);
    return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
}

std::string scramble(std::string_view text, std::uint8_t key)
{
    // Copied, then turned in place: no zero fill first (this runs over every line of a list).
    std::string out(text.substr(0, std::min(text.size(), kMaxStoredText)));
    encodeInto(out.data(), out, key);
    return out;
}

}  // namespace

void appendEncoded(std::string& out, std::string_view text, std::uint8_t key)
{
    const std::size_t start = out.size();
    out.resize(start + std::min(text.size(), kMaxStoredText));
    encodeInto(out.data() + start, text, key);
}

std::string EncodeLine(std::string_view text, std::uint8_t key)
{
    return scramble(text, key);
}

std::string DecodeLine(std::string_view text, std::uint8_t key)
{
    return scramble(text, key);
}

TextProblem checkStorable(std::string_view text, std::uint8_t key) noexcept
{
    if (text.size() > kMaxStoredText)
        return TextProblem::TooLong;
    // The bytes that scramble to LF, CR or 26, looked for eight at a time (this runs over every
    // text of a 100,000-row list on each save).
    const std::uint8_t lf = key ^ '\n', cr = key ^ '\r', eof = key ^ 26;
    bool breaks = false;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        breaks |= hasByte(word, lf) || hasByte(word, cr) || hasByte(word, eof);
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        breaks |= c == lf || c == cr || c == eof;
    }
    return breaks ? TextProblem::BreaksLine : TextProblem::None;
}

}  // namespace cm::store
