#include "store/LineScrambler.h"

#include <algorithm>

namespace cm::store {

namespace {

std::string scramble(std::string_view text, std::uint8_t key)
{
    std::string out(text.substr(0, kMaxStoredText));
    for (char& c : out)
        c = static_cast<char>(static_cast<std::uint8_t>(c) ^ key);
    return out;
}

}  // namespace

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
    const bool breaks = std::any_of(text.begin(), text.end(), [key](char c) {
        const auto scrambled = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ key);
        return scrambled == '\n' || scrambled == '\r' || scrambled == 26;
    });
    return breaks ? TextProblem::BreaksLine : TextProblem::None;
}

}  // namespace cm::store
