#pragma once

#include <cstddef>
#include <cstdint>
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
char* encodeInto(char* out, std::string_view text, std::uint8_t key) noexcept;

enum class TextProblem {
    None,
    TooLong,  ///< more than 255 bytes: storing it would cut it
    BreaksLine,  ///< holds a byte that scrambles to CR, LF or the end-of-file byte 26
};

/// Whether a text can be stored and read back unchanged.
TextProblem checkStorable(std::string_view text, std::uint8_t key) noexcept;

}  // namespace cm::store
