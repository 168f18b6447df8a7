/*
 * Pins down how TIniFile32 reads and rewrites settings text through a file-system interface, using
 * table-driven cases. Each read case writes its bytes into a fresh temporary folder, opens
 * TIniFile32 over a NativeFileSystem, and lets the type held in the fallback variant choose
 * ReadString, ReadInteger or ReadBool. Write cases start from an optional existing file, perform
 * one WriteString or WriteBool, and compare the whole file afterwards. The remaining tests cover a
 * missing file, destruction without writes, a second instance rereading what the first wrote, a
 * write failure injected through FaultyFileSystem, a size refusal and a one-megabyte value.
 */
#include "config/IniFiles32.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "platform/FileError.h"
#include "support/NativeFileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

namespace cm::config {
namespace {

using namespace std::string_literals;
using test::TempDir;

// The type of the fallback picks the reader: string, integer or bool.
using Value = std::variant<std::string, std::int32_t, bool>;

// Builds the string alternative explicitly, so the case is routed to ReadString and the expected
// value is compared as a string.
Value str(const char* text)
{
    return std::string(text);
}
// Holds the int32 alternative, which routes the case to ReadInteger.
Value num(std::int32_t n)
{
    return n;
}
// Holds the bool alternative, which routes the case to ReadBool.
Value flag(bool b)
{
    return b;
}

// One read scenario; expected is compared as a whole variant, so a reader that returned the right
// value in the wrong alternative would also fail.
struct ReadCase {
    const char* name;
    // Written byte for byte, so embedded NULs built with the s suffix reach the file.
    std::string content;
    std::string section;
    std::string key;
    Value fallback;
    Value expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

// Each case gets its own temporary folder and file, so no case sees another's content.
TEST_P(IniReadTest, ReadsLikeTheToolsOwnFiles)
{
    const auto& c = GetParam();
    const TempDir dir;
    test::NativeFileSystem fs;
    // The file already exists with the case's bytes when the constructor runs.
    const TIniFile32 ini(fs, dir.writeFile("settings.ini", c.content));

    // std::visit dispatches on the fallback's active type, and the lambda's Value return type
    // wraps the reader's result back into the variant for comparison.
    const Value got = std::visit(
        [&](const auto& fallback) -> Value {
            using T = std::decay_t<decltype(fallback)>;
            // if constexpr discards the untaken branches, so each reader is only instantiated with
            // the fallback type it takes.
            if constexpr (std::is_same_v<T, std::string>)
                return ini.ReadString(c.section, c.key, fallback);
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return ini.ReadInteger(c.section, c.key, fallback);
            else
                return ini.ReadBool(c.section, c.key, fallback);
        },
        c.fallback);
    EXPECT_EQ(got, c.expected);
}

// No integer case parses to 99, so getting kDef back shows the text was rejected rather than read.
constexpr std::int32_t kDef = 99;

// Worked examples: "$FFFFFFFF" fills exactly 32 bits and comes back as the int32 bit pattern -1,
// while "$100000000" needs 33 bits and yields kDef; "2147483648" is one above the int32 maximum
// and is also rejected. A key whose value is blank ends the lookup, so a later duplicate is never
// reached. For booleans any accepted nonzero number is true and a word falls back. The last
// argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        // Sections and keys
        ReadCase{"SectionIgnoresCase", "[OPTION]\r\nShowToolbar=0\r\n", "option", "ShowToolbar", str("d"), str("0")},
        ReadCase{"KeyKeepsCase", "[option]\r\nShowToolbar=0\r\n", "option", "showtoolbar", str("d"), str("d")},
        ReadCase{"BlanksAroundKeyAndValue", "[option]\r\n \tShowToolbar = 0 \t\r\n", "option", "ShowToolbar", str("d"),
                 str("0")},
        ReadCase{"ValueKeepsLaterEquals", "[a]\r\nk=x=y\r\n", "a", "k", str("d"), str("x=y")},
        ReadCase{"EmptyValueGivesDefault", "[option]\r\nShowToolbar=\r\n", "option", "ShowToolbar", str("d"), str("d")},
        ReadCase{"EmptyValueStopsSearch", "[a]\r\nk=  \r\nk=2\r\n", "a", "k", str("d"), str("d")},
        ReadCase{"FirstDuplicateWins", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", str("d"), str("1")},
        ReadCase{"EmptyKeyArgument", "[a]\r\n=v\r\n", "a", "", str("d"), str("d")},
        ReadCase{"SemicolonIsOrdinaryKey", "[a]\r\n; comment=1\r\n", "a", "; comment", str("d"), str("1")},
        ReadCase{"LaterSectionFound", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n", "b", "k", str("d"), str("2")},
        ReadCase{"NextHeaderEndsSection", "[a]\r\nx=1\r\n[b]\r\nk=2\r\n", "a", "k", str("d"), str("d")},
        ReadCase{"BlankedHeaderNotFound", " [data]\r\nk=v\r\n", "data", "k", str("d"), str("d")},
        ReadCase{"BlankedHeaderEndsSection", "[a]\r\n  [other]  \r\nk=v\r\n", "a", "k", str("d"), str("d")},
        ReadCase{"BlankLineDoesNotEndSection", "[a]\r\n \t \r\nk=v\r\n", "a", "k", str("d"), str("v")},
        ReadCase{"LinesBeforeFirstHeaderIgnored", "k=early\r\n[a]\r\nx=1\r\n", "a", "k", str("d"), str("d")},
        // Line ends
        ReadCase{"CrOnly", "[a]\rk=1\rm=2", "a", "m", str("d"), str("2")},
        ReadCase{"LfOnly", "[a]\nk=1\nm=2\n", "a", "m", str("d"), str("2")},
        ReadCase{"NulEndsLine", "[a]\r\nk=v\0m=w\r\n"s, "a", "k", str("d"), str("v")},
        ReadCase{"NulEndsText", "[a]\r\nk=v\0\r\nm=w\r\n"s, "a", "m", str("d"), str("d")},
        // Integers
        ReadCase{"HexWith0x", "[a]\r\nn=0x1A\r\n", "a", "n", num(kDef), num(26)},
        ReadCase{"HexWith0XLower", "[a]\r\nn=0X1a\r\n", "a", "n", num(kDef), num(26)},
        ReadCase{"HexWithDollar", "[a]\r\nn=$1A\r\n", "a", "n", num(kDef), num(26)},
        ReadCase{"HexAllOnesIsMinusOne", "[a]\r\nn=$FFFFFFFF\r\n", "a", "n", num(kDef), num(-1)},
        ReadCase{"HexNegated", "[a]\r\nn=-$1A\r\n", "a", "n", num(kDef), num(-26)},
        ReadCase{"HexTooLong", "[a]\r\nn=$100000000\r\n", "a", "n", num(kDef), num(kDef)},
        ReadCase{"DollarAlone", "[a]\r\nn=$\r\n", "a", "n", num(kDef), num(kDef)},
        ReadCase{"PrefixAlone", "[a]\r\nn=0x\r\n", "a", "n", num(kDef), num(kDef)},
        ReadCase{"TrailingGarbage", "[a]\r\nn=26abc\r\n", "a", "n", num(kDef), num(kDef)},
        ReadCase{"EmbeddedBlank", "[a]\r\nn=1 2\r\n", "a", "n", num(kDef), num(kDef)},
        ReadCase{"SignAlone", "[a]\r\nn=-\r\n", "a", "n", num(kDef), num(kDef)},
        ReadCase{"Negative", "[a]\r\nn=-5\r\n", "a", "n", num(kDef), num(-5)},
        ReadCase{"PlusSign", "[a]\r\nn=+7\r\n", "a", "n", num(kDef), num(7)},
        ReadCase{"Largest", "[a]\r\nn=2147483647\r\n", "a", "n", num(kDef), num(2147483647)},
        ReadCase{"TooLarge", "[a]\r\nn=2147483648\r\n", "a", "n", num(kDef), num(kDef)},
        ReadCase{"Smallest", "[a]\r\nn=-2147483648\r\n", "a", "n", num(kDef),
                 num(std::numeric_limits<std::int32_t>::min())},
        ReadCase{"TooSmall", "[a]\r\nn=-2147483649\r\n", "a", "n", num(kDef), num(kDef)},
        ReadCase{"MissingInteger", "[a]\r\n", "a", "n", num(kDef), num(kDef)},
        // Booleans
        ReadCase{"TwoIsTrue", "[a]\r\nb=2\r\n", "a", "b", flag(false), flag(true)},
        ReadCase{"MinusOneIsTrue", "[a]\r\nb=-1\r\n", "a", "b", flag(false), flag(true)},
        ReadCase{"ZeroIsFalse", "[a]\r\nb=0\r\n", "a", "b", flag(true), flag(false)},
        ReadCase{"WordGivesDefaultTrue", "[a]\r\nb=yes\r\n", "a", "b", flag(true), flag(true)},
        ReadCase{"WordGivesDefaultFalse", "[a]\r\nb=yes\r\n", "a", "b", flag(false), flag(false)}),
    [](const auto& p) { return std::string(p.param.name); });

// One write scenario: optional starting bytes, the single write to perform and the exact file
// bytes expected after it.
struct WriteCase {
    const char* name;
    std::optional<std::string> content;  ///< none: the file does not exist yet
    std::string section;
    std::string key;
    std::variant<std::string, bool> value;  ///< a bool goes through WriteBool
    // Expected bytes of the whole file, CR LF line ends included.
    std::string expected;
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

// Each case writes once and then compares the full file, so every line the writer touched or kept
// is checked.
TEST_P(IniWriteTest, RewritesTheWholeFile)
{
    const auto& c = GetParam();
    const TempDir dir;
    test::NativeFileSystem fs;
    // With no content the path names a file that does not exist yet, so the write itself must
    // create it.
    const std::string path = c.content ? dir.writeFile("settings.ini", *c.content) : dir / "settings.ini";
    TIniFile32 ini(fs, path);

    // A string value goes through WriteString; otherwise the variant holds a bool.
    if (const auto* text = std::get_if<std::string>(&c.value))
        ini.WriteString(c.section, c.key, *text);
    else
        ini.WriteBool(c.section, c.key, std::get<bool>(c.value));
    // The file is reread straight from disk, so the check sees what the write stored, not the
    // instance's memory.
    EXPECT_EQ(TempDir::readFile(path), c.expected);
}

// Cases show where text lands: a new section gets a preceding empty line even at the start of a
// file; a new key goes right before the next header, after any empty lines, and a blank-padded
// header also ends the section; an empty key adds a section header but no key line; values are
// written without trimming; LF-only text comes back with CR LF; WriteBool stores 0 or 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    ::testing::Values(WriteCase{"NewFile", std::nullopt, "option", "ShowToolbar", "1"s,
                                "\r\n[option]\r\nShowToolbar=1\r\n"},
                      WriteCase{"ReplacesFirstDuplicateOnly", "[a]\r\n k = old \r\nk=second\r\n", "a", "k", "new"s,
                                "[a]\r\nk=new\r\nk=second\r\n"},
                      WriteCase{"SectionMatchedIgnoringCase", "[OPTION]\r\nx=1\r\n", "option", "k", "v"s,
                                "[OPTION]\r\nx=1\r\nk=v\r\n"},
                      WriteCase{"NewKeyAfterClosingEmptyLines", "[a]\r\nx=1\r\n\r\n\r\n[b]\r\ny=2\r\n", "a", "k", "v"s,
                                "[a]\r\nx=1\r\n\r\n\r\nk=v\r\n[b]\r\ny=2\r\n"},
                      WriteCase{"NewKeyBeforeBlankedHeader", "[a]\r\n  [b]  \r\nk=1\r\n", "a", "k", "2"s,
                                "[a]\r\nk=2\r\n  [b]  \r\nk=1\r\n"},
                      WriteCase{"LfTextRewrittenWithCrLf", "[a]\nx=1", "a", "k", "v"s, "[a]\r\nx=1\r\nk=v\r\n"},
                      WriteCase{"BlankedHeaderGetsNewSection", " [data]\r\nk=1\r\n", "data", "k", "2"s,
                                " [data]\r\nk=1\r\n\r\n[data]\r\nk=2\r\n"},
                      WriteCase{"EmptyKeyNewSection", "x\r\n", "a", "", "v"s, "x\r\n\r\n[a]\r\n"},
                      WriteCase{"EmptyKeyExistingSection", "[a]\r\nx\r\n", "a", "", "v"s, "[a]\r\nx\r\n"},
                      WriteCase{"ValueWrittenUnchanged", "[a]\r\n", "a", "k", "  ; x=y  "s, "[a]\r\nk=  ; x=y  \r\n"},
                      WriteCase{"BoolFalse", "[a]\r\nb=1\r\n", "a", "b", false, "[a]\r\nb=0\r\n"},
                      WriteCase{"BoolTrue", std::nullopt, "a", "b", true, "\r\n[a]\r\nb=1\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// A missing file reads as no lines, so every lookup returns its fallback.
TEST(IniFile, MissingFileReadsEmptyAndIsNeverCreated)
{
    const TempDir dir;
    test::NativeFileSystem fs;
    const std::string path = dir / "settings.ini";
    {
        const TIniFile32 ini(fs, path);
        EXPECT_TRUE(ini.Lines().empty());
        EXPECT_EQ(ini.ReadString("a", "k", "d"), "d");
    }
    // Checked after the inner scope closes, so the destructor has already run and still created
    // nothing.
    EXPECT_FALSE(fs.fileExists(path));
}

// Opening and destroying an instance without writes must leave the file's bytes as they were.
TEST(IniFile, DestructionLeavesAnExistingFileAlone)
{
    const TempDir dir;
    test::NativeFileSystem fs;
    const std::string bytes = "[a]\nk=v";  // would change if it were rewritten
    const std::string path = dir.writeFile("settings.ini", bytes);
    {
        const TIniFile32 ini(fs, path);
    }
    // LF-only text with no final line end would come back as CR LF if anything rewrote it.
    EXPECT_EQ(TempDir::readFile(path), bytes);
}

// Three writes through one instance, then a second instance opened over the same path.
TEST(IniFile, NewInstanceReadsEverythingWritten)
{
    const TempDir dir;
    test::NativeFileSystem fs;
    const std::string path = dir / "settings.ini";
    TIniFile32 writer(fs, path);
    writer.WriteString("option", "Name", "first");
    writer.WriteBool("option", "ShowToolbar", true);
    writer.WriteString("window", "Left", "$20");

    const TIniFile32 reader(fs, path);
    // Equal line lists show each write left the whole text on disk, not only the last change.
    EXPECT_EQ(reader.Lines(), writer.Lines());
    EXPECT_EQ(reader.ReadString("option", "Name", "d"), "first");
    EXPECT_TRUE(reader.ReadBool("option", "ShowToolbar", false));
    // "$20" written as a string reads back as integer 32 through hex parsing.
    EXPECT_EQ(reader.ReadInteger("window", "Left", 0), 32);
}

// The same TIniFile32 is used for reading and writing, with failure injected only into the file
// system beneath it.
TEST(IniFile, FailedWriteThrowsAndKeepsTheOldFile)
{
    const TempDir dir;
    test::NativeFileSystem real;
    test::FaultyFileSystem faulty(real);
    const std::string bytes = "[a]\r\nk=old\r\n";
    const std::string path = dir.writeFile("settings.ini", bytes);
    TIniFile32 ini(faulty, path);

    faulty.failWrite(1);
    // The failure must surface as FileError and the target must keep its old bytes, so a failed
    // write never replaces the file.
    EXPECT_THROW(ini.WriteString("a", "k", "new"), platform::FileError);
    EXPECT_EQ(TempDir::readFile(path), bytes);
}

TEST(IniFile, OversizedFileIsRefused)
{
    const TempDir dir;
    test::NativeFileSystem fs;
    // 16 * 1024 * 1024 + 1 = 16777217 bytes, one over 16 MiB, which the constructor must refuse.
    const std::string path = dir.writeFile("settings.ini", std::string(16u * 1024u * 1024u + 1u, 'x'));
    // The extra parentheses stop the comma inside the braces from splitting the macro argument.
    EXPECT_THROW((TIniFile32{fs, path}), platform::FileError);
}

TEST(IniFile, HugeValueRoundTrips)
{
    const TempDir dir;
    test::NativeFileSystem fs;
    const std::string path = dir / "settings.ini";
    // Cycles a to z over the 1 MiB value, e.g. index 27 gets 'b', so a cut or shifted round trip
    // shows up as a mismatch.
    std::string value(1024u * 1024u, ' ');
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>('a' + i % 26);

    // Each temporary instance dies at the end of its statement, so the read comes from a separate
    // instance loading the file from disk.
    TIniFile32(fs, path).WriteString("a", "k", value);
    EXPECT_EQ(TIniFile32(fs, path).ReadString("a", "k", "d"), value);
}

}  // namespace
}  // namespace cm::config
