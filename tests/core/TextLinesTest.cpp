#include "platform/TextLines.h"

#include <random>
#include <string>
#include <utility>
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

// The conventions written the plain way: cut at byte 26, split at LF, drop every CR.
std::vector<std::string> plainSplit(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            lines.push_back(std::exchange(line, {}));
        } else if (bytes[i] != '\r') {
            line += bytes[i];
        }
    }
    if (!bytes.empty() && bytes.back() != '\n')
        lines.push_back(line);
    return lines;
}

TEST(TextLineReader, AgreesWithAPlainSplitWhereverTheBreaksFall)
{
    // Line feeds are found 64 bytes at a time: breaks, stray CRs and CR LF pairs on either side
    // of a block's edge, and ends inside a block, must read as a plain split reads them. Both
    // ways of reading are checked; in place, the views must still hold once all are read.
    std::vector<std::string> inputs;
    for (const std::size_t size : {1, 63, 64, 65, 127, 128, 129})  // a lone CR as the very last byte
        inputs.push_back(std::string(size - 1, 'a') + '\r');
    std::mt19937 random(1234);
    for (int round = 0; round < 4000; ++round) {
        // Lines of 0 to 80 bytes ended by CR LF or LF, then at most one lone CR and one byte 26
        // dropped in: a single stray CR must be found wherever it is.
        std::string bytes;
        for (std::size_t lines = random() % 8; lines > 0; --lines) {
            bytes.append(random() % 81, static_cast<char>('a' + random() % 26));
            bytes += random() % 2 ? "\r\n" : "\n";
        }
        bytes.append(random() % 3 ? 0 : random() % 40, 'z');
        if (random() % 2)
            bytes.insert(random() % (bytes.size() + 1), 1, '\r');
        if (random() % 8 == 0)
            bytes.insert(random() % (bytes.size() + 1), 1, '\x1A');
        inputs.push_back(bytes);
    }
    for (const std::string& bytes : inputs) {
        const std::vector<std::string> expected = plainSplit(bytes);
        EXPECT_EQ(readAll(bytes), expected) << testing::PrintToString(bytes);
        EXPECT_EQ(TextLineReader(bytes).lineCount(), expected.size()) << testing::PrintToString(bytes);

        std::string writable = bytes;
        TextLineReader inPlace(TextLineReader::InPlace{}, writable);
        std::vector<std::string_view> views;
        while (!inPlace.atEnd())
            views.push_back(inPlace.readLineView());
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), expected) << testing::PrintToString(bytes);
    }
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
