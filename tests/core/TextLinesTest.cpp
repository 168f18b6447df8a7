#include "platform/TextLines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cm::platform {
namespace {

std::vector<std::string> readAll(std::string_view bytes, int extraReads = 0)
{
    TextLineReader reader(bytes);
    std::vector<std::string> lines;
    while (!reader.atEnd())
        lines.push_back(reader.readLine());
    for (int i = 0; i < extraReads; ++i)
        lines.push_back(reader.readLine());
    return lines;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class TextLineReaderTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(TextLineReaderTest, SplitsLikeTheDataFiles)
{
    EXPECT_EQ(readAll(GetParam().bytes), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Conventions, TextLineReaderTest,
    ::testing::Values(LineCase{"Empty", "", {}}, LineCase{"CrLf", "a\r\nbc\r\n", {"a", "bc"}},
                      LineCase{"BareLf", "a\nbc\n", {"a", "bc"}}, LineCase{"NoFinalBreak", "a\r\nbc", {"a", "bc"}},
                      LineCase{"LoneCrDropped", "a\rb\r\nc\r", {"ab", "c"}}, LineCase{"CrCrLf", "a\r\r\n", {"a"}},
                      LineCase{"EmptyLines", "\r\n\r\nx\r\n", {"", "", "x"}},
                      LineCase{"Byte26EndsFile",
                               std::string("a\r\nb\x1A"
                                           "c\r\nd\r\n"),
                               {"a", "b"}},
                      LineCase{"Byte26First",
                               std::string("\x1A"
                                           "a\r\n"),
                               {}},
                      LineCase{"NulKept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
                      LineCase{"HighBytesKept", "\xC0\xE0\xD0\xCD\x42\r\n", {"\xC0\xE0\xD0\xCD\x42"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TextLineReader, ReadingPastTheEndGivesEmptyLines)
{
    EXPECT_EQ(readAll("a\r\n", 3), (std::vector<std::string>{"a", "", "", ""}));
}

TEST(TextLineReader, SkipAndLineNumbersFollowTheLines)
{
    TextLineReader reader("one\r\ntwo\r\nthree");
    EXPECT_EQ(reader.nextLineNumber(), 1u);
    reader.skipLine();
    EXPECT_EQ(reader.nextLineNumber(), 2u);
    EXPECT_EQ(reader.readLine(), "two");
    EXPECT_EQ(reader.readLine(), "three");
    EXPECT_TRUE(reader.atEnd());
    reader.skipLine();
    EXPECT_EQ(reader.nextLineNumber(), 4u);
}

TEST(TextLineWriter, EndsEveryLineWithCrLf)
{
    TextLineWriter writer;
    writer.writeLine("a");
    writer.writeLine("");
    writer.writeLine(std::string("\0", 1));
    EXPECT_EQ(writer.bytes(), std::string("a\r\n\r\n\0\r\n", 8));
}

}  // namespace
}  // namespace cm::platform
