/*
 * Checks how Options are saved to and loaded from the options file, with one line per field in a
 * fixed order and each flag stored as its word or its Not form. The fixture decodes the stored
 * lines with ctx.lineKey to see exactly what was written, and hand-encodes files so loading can be
 * tried on lines SaveOptions would never produce. A FaultyFileSystem, and text that cannot be
 * stored, show that a save which fails leaves the earlier file byte for byte.
 */
#include "store/Options.h"

#include <gtest/gtest.h>

#include "platform/TextLines.h"
#include "store/DataPaths.h"
#include "store/DirList.h"
#include "support/FaultyFileSystem.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

using test::TempDir;

class OptionsTest : public test::StoreFixture {
protected:
    std::string optionsFile() const { return OptionsFilePath(exeDir()); }

    // Splits the raw file into lines and decodes each with the same key the store uses.
    std::vector<std::string> decodedLines()
    {
        const std::string bytes = TempDir::readFile(optionsFile());
        platform::TextLineReader reader(bytes);
        std::vector<std::string> lines;
        while (!reader.atEnd())
            lines.push_back(DecodeLine(reader.readLine(), ctx.lineKey));
        return lines;
    }

    // Makes the data folder and writes the encoded lines by hand, each ended with \r\n, so loading
    // can be tested on files SaveOptions would not write.
    void writeLines(const std::vector<std::string>& lines)
    {
        dir.makeDir("Image/Sub..");
        std::string bytes;
        for (const std::string& line : lines)
            bytes += EncodeLine(line, ctx.lineKey) + "\r\n";
        dir.writeFile("Image/Sub../Options.cfg", bytes);
    }
};

TEST_F(OptionsTest, WithoutAFileTheDefaultsApplyAndNothingIsWritten)
{
    // A default-constructed Options has its flags off; only LoadOptions fills in the defaults.
    Options options;  // before loading everything is off
    EXPECT_FALSE(options.appectDir || options.jiaMiNow);
    // With no file, loading applies the defaults and creates the data directory but writes no
    // options file.
    LoadOptions(ctx, options, optionsFile());
    EXPECT_EQ(options, Options::defaults());
    EXPECT_TRUE(fs.directoryExists(DataDirectory(exeDir()))) << "the data directory is made";
    EXPECT_FALSE(fs.fileExists(optionsFile()));

    SaveOptions(ctx, options, optionsFile());
    // Nine lines in field order; the fourth, empty, is the disguise name, and the defaults turn on
    // only AppectDir and JiaMiNow.
    EXPECT_EQ(decodedLines(),
              (std::vector<std::string>{"AppectDir", "NotReName", "Encrypted", "", "NotJieMi", "NotJiaMi",
                                        "NotShowType", "JiaMiNow", "NotShowTip"}));
}

TEST_F(OptionsTest, SaveThenLoadKeepsEveryFieldButShowType)
{
    Options options;
    options.appectDir = false;
    options.reName = true;
    options.lockKind = std::string(kStateTypeB);
    options.disguiseName = std::string(255, 'd');
    options.jieMi = true;
    options.jiaMi = true;
    options.showType = true;
    options.jiaMiNow = false;
    options.showTip = true;
    SaveOptions(ctx, options, optionsFile());
    // showType is saved as ShowType but comes back false, so expected clears it before comparing;
    // the 255-character disguise survives whole.
    EXPECT_EQ(decodedLines()[6], "ShowType");

    Options loaded;
    LoadOptions(ctx, loaded, optionsFile());
    Options expected = options;
    expected.showType = false;
    EXPECT_EQ(loaded, expected);
}

TEST_F(OptionsTest, FlagsAreOnOnlyForTheExactWord)
{
    struct Case {
        std::vector<std::string> lines;
        Options expected;
    };
    Options allOff;
    Options firstTwo;
    firstTwo.appectDir = firstTwo.reName = true;
    Options texts;
    texts.lockKind = "Whatever";
    texts.disguiseName = "Not In The Table";
    // A flag is on only for its exact word: changed case, a stray space or any other word leaves
    // it off, and text lines are taken as written. The empty file gives allOff even though loaded
    // starts from the defaults, so a load sets every field rather than keeping what was there.
    const Case cases[] = {
        {{"AppectDir", "ReName"}, firstTwo},  // a short file: missing lines are empty, so off
        {{"appectdir", "ReName ", "", "", "jiemi", "NotJiaMi", "ShowType", "JIAMINOW", " ShowTip"}, allOff},
        {{"NotAppectDir", "NotReName", "Whatever", "Not In The Table"}, texts},
        {{}, allOff},
    };
    for (const Case& c : cases) {
        writeLines(c.lines);
        Options loaded = Options::defaults();
        LoadOptions(ctx, loaded, optionsFile());
        EXPECT_EQ(loaded, c.expected) << ::testing::PrintToString(c.lines);
    }
}

TEST_F(OptionsTest, OverlongDisguiseComesBackCutAndUnstorableTextIsRefused)
{
    // A 300-character disguise line loads cut to 255 characters.
    writeLines({"AppectDir", "NotReName", "Encrypted", std::string(300, 'x')});
    Options loaded;
    LoadOptions(ctx, loaded, optionsFile());
    EXPECT_EQ(loaded.disguiseName, std::string(255, 'x'));

    const std::string before = TempDir::readFile(optionsFile());
    Options bad = loaded;
    bad.disguiseName = "a\xFF";
    // SaveOptions throws StoreError for text it cannot store, and it does so before the file is
    // touched.
    EXPECT_THROW(SaveOptions(ctx, bad, optionsFile()), StoreError);
    EXPECT_EQ(TempDir::readFile(optionsFile()), before);
}

TEST_F(OptionsTest, FailedSaveKeepsTheOldFile)
{
    test::FaultyFileSystem faulty(fs);
    const StoreContext faultyCtx{faulty, notifier};
    SaveOptions(faultyCtx, Options::defaults(), optionsFile());
    const std::string before = TempDir::readFile(optionsFile());
    // The failed save throws FileError and keeps the old bytes; the retry saves Options{}, which
    // differs from the defaults, so the file changes.
    faulty.failWrite(1, EACCES);
    EXPECT_THROW(SaveOptions(faultyCtx, Options{}, optionsFile()), platform::FileError);
    EXPECT_EQ(TempDir::readFile(optionsFile()), before);
    SaveOptions(faultyCtx, Options{}, optionsFile());
    EXPECT_NE(TempDir::readFile(optionsFile()), before);
}

}  // namespace
}  // namespace cm::store
