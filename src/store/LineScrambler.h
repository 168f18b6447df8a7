#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace cm::store {

/// The one-byte key that scrambles every stored line. A setting may replace it; this is the
/// value every existing data file was written with.
inline constexpr std::uint8_t kDefaultLineKey = 0xF5;

/// A stored text holds at most this many bytes.
inline constexpr std::size_t kMaxStoredText = 255;

/// Scrambles a text for storing: keeps its first 255 bytes and XORs each with the key.
std::string EncodeLine(std::string_view text, std::uint8_t key);
/// The inverse of EncodeLine (the same transform).
std::string DecodeLine(std::string_view text, std::uint8_t key);

/// Appends EncodeLine(text) to out without a temporary.
void appendEncoded(std::string& out, std::string_view text, std::uint8_t key);
/// Writes EncodeLine(text) at out, which has room for min(size, 255) bytes; returns its end.
/// Out may be text itself. Inline: a load and a save run it over every text of the list.
inline char* encodeInto(char* out, std::string_view text, std::uint8_t key) noexcept
{
    const std::size_t n = text.size() < kMaxStoredText ? text.size() : kMaxStoredText;
    const std::uint64_t key8 = 0x0101010101010101ull * key;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        word ^= key8;
        std::memcpy(out + i, &word, 8);
    }
    for (; i < n; ++i)
        out[i] = static_cast<char>(static_cast<std::uint8_t>(text[i]) ^ key);
    return out + n;
}

enum class TextProblem {
    None,
    TooLong,  ///< more than 255 bytes: storing it would cut it
    BreaksLine,  ///< holds a byte that scrambles to CR, LF or the end-of-file byte 26
};

/// Whether a text can be stored and read back unchanged.
TextProblem checkStorable(std::string_view text, std::uint8_t key) noexcept;

}  // namespace cm::store
