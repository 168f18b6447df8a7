#include "store/LineScrambler.h"

#include <string>

#include <gtest/gtest.h>

namespace cm::store {
namespace {

constexpr std::uint8_t kKey = kDefaultLineKey;

TEST(LineScrambler, EncodesEachByteWithTheKey)
{
    EXPECT_EQ(EncodeLine("", kKey), "");
    // 't' 0x74 ^ 0xF5 = 0x81, 'a' 0x61 ^ 0xF5 = 0x94; a byte equal to the key becomes 0.
    EXPECT_EQ(EncodeLine("ta\xF5", kKey), std::string("\x81\x94\0", 3));
}

TEST(LineScrambler, RoundTripsUpTo255BytesAndCutsTheRest)
{
    const std::string exact(255, 'x');
    EXPECT_EQ(DecodeLine(EncodeLine(exact, kKey), kKey), exact);
    EXPECT_EQ(EncodeLine(EncodeLine(exact, kKey), kKey), exact);

    const std::string longer(300, 'y');
    EXPECT_EQ(EncodeLine(longer, kKey).size(), 255u);
    EXPECT_EQ(DecodeLine(EncodeLine(longer, kKey), kKey), longer.substr(0, 255));

    std::string everyByte;
    for (int b = 0; b < 255; ++b)
        everyByte.push_back(static_cast<char>(b));
    EXPECT_EQ(DecodeLine(EncodeLine(everyByte, kKey), kKey), everyByte);
}

TEST(LineScrambler, FindsTextsThatCannotBeStored)
{
    struct Case {
        std::string text;
        std::uint8_t key;
        TextProblem expected;
    };
    const Case cases[] = {
        {"", kKey, TextProblem::None},
        {"/home/ann/Photos 2024", kKey, TextProblem::None},
        {"\xC0\xE0\xD0\xCD\x42", kKey, TextProblem::None},  // GBK state word
        {"/home/ann/\xE5\xA4\x96", kKey, TextProblem::None},  // UTF-8 CJK letter
        {"/home/ann/\x80\x81", kKey, TextProblem::None},  // not UTF-8, still storable
        {std::string(255, 'a'), kKey, TextProblem::None},
        {std::string(256, 'a'), kKey, TextProblem::TooLong},
        {"a\xFF", kKey, TextProblem::BreaksLine},  // scrambles to LF
        {"a\xF8", kKey, TextProblem::BreaksLine},  // scrambles to CR
        {"\xEF\xBC\xA1", kKey, TextProblem::BreaksLine},  // fullwidth 'A' starts with 0xEF -> 26
        {"a\n", 0x00, TextProblem::BreaksLine},  // another key forbids other bytes
        {"a\xFF", 0x00, TextProblem::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkStorable(c.text, c.key), c.expected) << c.text;
}

}  // namespace
}  // namespace cm::store
