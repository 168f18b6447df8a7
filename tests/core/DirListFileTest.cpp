/*
 * Exercises the folder list file end to end: AddDir's checks on which folders may join a list, the
 * round trip of rows through SaveDirList and LoadDirList, the exact scrambled CR LF layout,
 * tolerant reading of line-ending quirks, and the guard that stops a damaged file from being saved
 * over. Each test works in the fixture's temporary directory and context, and refusals show up as
 * messages collected by the fixture's notifier. A record is four lines: the image number in
 * decimal, then path, state word and disguise name, each passed through EncodeLine with the
 * context's key. Hard failures arrive as ListLoadError, StoreError or platform::FileError.
 */
#include "store/DirListFile.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/ListPathCodePage.h"
#include "platform/windows/WinText.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <optional>

#include <gtest/gtest.h>

#include "platform/FileError.h"
#include "store/Messages.h"
#include "support/FaultyFileSystem.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

// A path as the program holds it once read from the list file: on Windows the file keeps the
// ANSI code page, the program UTF-8.
std::string asLoaded(const std::string& stored)
{
#ifdef _WIN32
    // When the list-path conversion gives no value, the stored bytes are kept as they are, so the
    // comparison still has a string.
    return platform::pathFromListPath(stored).value_or(stored);
#else
    return stored;
#endif
}

// Makes a file that large without writing its bytes.
bool growTo(const std::string& file, std::uint64_t size)
{
#ifdef _WIN32
    // OPEN_EXISTING makes a missing file fail instead of creating it, so the caller's false result
    // means the file was not there.
    const HANDLE handle = CreateFileW(platform::win::longPath(file).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // Moving the pointer to the wanted size and setting the end there extends the file without
    // writing any of its bytes.
    const bool grown = SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
    CloseHandle(handle);
    return grown;
#else
    // truncate to a larger size extends the file; a missing file gives -1 and so false.
    return truncate(file.c_str(), static_cast<off_t>(size)) == 0;
#endif
}

using test::TempDir;

class DirListFileTest : public test::StoreFixture {
protected:
    DirEntry row(std::string path, int image, std::string state, std::string disguise = "")
    {
        // With the default empty disguise, every row built here carries exactly two texts: state
        // and disguise.
        return DirEntry(path, image, {state, disguise});
    }

    // One record as the tool writes it.
    std::string record(int image, std::string_view path, std::string_view state, std::string_view disguise)
    {
        // Example: record(1, "/srv/a", "Encrypted", "") is "1\r\n", then the three encoded texts,
        // each ended by CR LF, so one record always spans four lines.
        return std::to_string(image) + "\r\n" + EncodeLine(path, ctx.lineKey) + "\r\n" + EncodeLine(state, ctx.lineKey)
            + "\r\n" + EncodeLine(disguise, ctx.lineKey) + "\r\n";
    }

    std::string writeItemFile(std::string_view bytes)
    {
        // The folder is made here because raw bytes are written directly, without a save creating
        // the data directory; each call rewrites the same file, so looping cases replace one
        // another.
        dir.makeDir("Image/Sub..");
        return dir.writeFile("Image/Sub../Item.fli", bytes);
    }
};

TEST_F(DirListFileTest, AddDirAppendsOnlyExistingFoldersLongerThanThreeBytes)
{
    const std::string folder = dir.makeDir("Photos");
    const std::string file = dir.writeFile("note.txt", "x");
    DirList list;
    // "/" is one byte and "/tm" three, both within the three-byte limit the test name sets, so
    // they are refused without a message.
    EXPECT_FALSE(AddDir(ctx, list, "/", "Decrypted", ""));
    EXPECT_FALSE(AddDir(ctx, list, "/tm", "Decrypted", ""));
    EXPECT_FALSE(AddDir(ctx, list, file, "Decrypted", ""));
    EXPECT_FALSE(AddDir(ctx, list, folder + "-gone", "Decrypted", ""));
    EXPECT_TRUE(notifier.messages.empty()) << "these refusals are silent";
    ASSERT_EQ(list.size(), 0u);

    EXPECT_TRUE(AddDir(ctx, list, folder, "Encrypted", "Fonts"));
    EXPECT_TRUE(AddDir(ctx, list, folder, "Decrypted", ""));  // no duplicate check here
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].path(), folder);
    EXPECT_EQ(list[0].imageIndex, kImageOpen);  // only locking sets the image
    EXPECT_EQ(list[0].stateWord(), "Encrypted");
    EXPECT_EQ(list[0].disguiseName(), "Fonts");
}

// Each refusal adds one message: the message text, a CR, then the refused path.
TEST_F(DirListFileTest, AddDirRefusesPathsThatWouldNotComeBackWhole)
{
    std::string longPath = dir.path();
    // Appends 61-byte segments until the path is over 255 bytes, past the longest path the round
    // trip below accepts.
    while (longPath.size() <= 255)
        longPath += std::string(60, 'd') + "/";
    dir.makeDir(longPath.substr(dir.path().size()));
    // Dropping the trailing '/' makes the path name the folder itself.
    longPath.pop_back();
    const std::string fullwidth = dir.makeDir("\xEF\xBC\xA1");  // U+FF21 scrambles to byte 26
    // Locking it would make "Photos....", which an unlock by either name could not tell apart.
    const std::string lockedLooking = dir.makeDir("Photos..");

    DirList list;
    EXPECT_FALSE(AddDir(ctx, list, longPath, "Decrypted", ""));
    EXPECT_FALSE(AddDir(ctx, list, fullwidth, "Decrypted", ""));
    EXPECT_FALSE(AddDir(ctx, list, lockedLooking, "Decrypted", ""));
    EXPECT_TRUE(AddDir(ctx, list, dir.makeDir("Photos.2"), "Decrypted", "")) << "dots inside a name are fine";
    EXPECT_EQ(list.size(), 1u);
    // Messages come in call order; the accepted "Photos.2" adds none.
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{std::string(messages::kPathTooLong) + "\r" + longPath,
                                        std::string(messages::kPathUnstorable) + "\r" + fullwidth,
                                        std::string(messages::kLockedLookingName) + "\r" + lockedLooking}));
}

TEST_F(DirListFileTest, SaveThenLoadGivesBackTheSameRows)
{
    DirList list;
    list.append(row("/srv/a", kImageOpen, "Decrypted"));
#ifndef _WIN32
    // Linux names are bytes; Windows names are UTF-16, held here as UTF-8.
    const std::string notUtf8 = dir.makeDir("\x80\xFE raw");
    const std::string keyByte = dir.makeDir("key\xF5");  // stored as a 0 byte
    list.append(row(notUtf8, kImageTypeA, "Encrypted"));
    list.append(row(keyByte, kImageTypeB, std::string(kStateTypeB), "\xBC\xC7\xCA\xC2\xB1\xBE"));
#endif
    // 255 bytes is the longest path stored here; a 256-byte one is refused at save in the last
    // test.
    list.append(row(std::string(255, 'p'), kImageOpen, "Decrypted", "My Computer"));

    SaveDirList(ctx, list, itemFile());
    DirList loaded;
    LoadDirList(ctx, loaded, itemFile(), kSubItemCount);

    ASSERT_EQ(loaded.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(loaded[i].path(), list[i].path());
        EXPECT_EQ(loaded[i].imageIndex, list[i].imageIndex);
        EXPECT_EQ(loaded[i].subItemCount(), list[i].subItemCount());
        EXPECT_EQ(loaded[i].stateWord(), list[i].stateWord());
        EXPECT_EQ(loaded[i].disguiseName(), list[i].disguiseName());
    }
}

TEST_F(DirListFileTest, LoadedRowsKeepTheirTextsThroughCopiesChangesAndReloads)
{
    // Loaded rows refer to the file's decoded bytes, which the list holds: a copy must stand
    // alone, a change must not touch the other rows, and a reload must not leave stale texts.
    writeItemFile(record(1, "/srv/first-folder-with-a-long-name", "Encrypted", "")
                  + record(2, "/srv/second", std::string(kStateTypeB), "Fonts") + record(0, "/srv/third", "odd", "x"));
    // Held in an optional so the list can be destroyed later while the copies taken from it are
    // still checked.
    std::optional<DirList> list(std::in_place);
    LoadDirList(ctx, *list, itemFile(), kSubItemCount);
    ASSERT_EQ(list->size(), 3u);

    // Both copies are taken before any change and compared at the end against the loaded texts.
    const DirEntry copiedRow = (*list)[0];
    const DirList copiedList = *list;
    (*list)[1].setSubItem(1, "My Computer");
    (*list)[1].setState(kImageOpen, kStateDecrypted);
    (*list)[2].setSubItem(0, (*list)[2].subItem(1));  // from a text of its own row
    EXPECT_EQ((*list)[1].disguiseName(), "My Computer");
    EXPECT_EQ((*list)[1].path(), "/srv/second");
    EXPECT_EQ((*list)[2].stateWord(), "x");
    EXPECT_EQ((*list)[2].disguiseName(), "x");
    EXPECT_EQ((*list)[0].stateWord(), "Encrypted");

    // Erasing row 0 moves the rest up, so findPath reports the new row 1 for "/srv/third".
    list->erase(0);
    EXPECT_EQ(list->findPath("/srv/third"), 1u);
    writeItemFile(record(0, "/srv/other", "Decrypted", ""));
    // Loading into a list that already has rows replaces them; the size becomes 1, not 3.
    LoadDirList(ctx, *list, itemFile(), kSubItemCount);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].path(), "/srv/other");
    // Destroying the list frees the bytes it held; the copies below must still read their own
    // texts.
    list.reset();

    EXPECT_EQ(copiedRow.path(), "/srv/first-folder-with-a-long-name");
    EXPECT_EQ(copiedRow.stateWord(), "Encrypted");
    ASSERT_EQ(copiedList.size(), 3u);
    EXPECT_EQ(copiedList[1].disguiseName(), "Fonts");
    EXPECT_EQ(copiedList[1].stateWord(), kStateTypeB);
    EXPECT_EQ(copiedList[2].stateWord(), "odd");
    EXPECT_EQ(copiedList.findPath("/srv/second"), 1u);
}

TEST_F(DirListFileTest, RowsWithMoreTextsThanTwoComeBackWhole)
{
    DirList list;
    list.append(DirEntry("/srv/a", kImageTypeA, {"Encrypted", "", "third", "fourth"}));
    list.append(DirEntry("/srv/b", kImageOpen, {"Decrypted"}));
    // Setting text 3 on a one-text row widens it to four; text 2 in between reads empty after the
    // load.
    list[1].setSubItem(3, "late");
    SaveDirList(ctx, list, itemFile());

    DirList loaded;
    // Loading with a count of 4 gives every row four texts, even when the file holds fewer.
    LoadDirList(ctx, loaded, itemFile(), 4);
    ASSERT_EQ(loaded.size(), 2u);
    for (std::size_t row = 0; row < 2; ++row) {
        ASSERT_EQ(loaded[row].subItemCount(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(loaded[row].subItem(i), list[row].subItem(i)) << row << "/" << i;
    }
    EXPECT_EQ(loaded[1].subItem(2), "");
    EXPECT_EQ(loaded[1].subItem(3), "late");
}

TEST_F(DirListFileTest, FileHoldsScrambledRecordsWithCrLf)
{
    DirList list;
    list.append(row("/a", kImageTypeB, std::string(kStateTypeB), "Fonts"));
    SaveDirList(ctx, list, itemFile());
    // '/' ^ 0xF5 = 0xDA, 'a' ^ 0xF5 = 0x94; the state word is GBK before scrambling.
    EXPECT_EQ(TempDir::readFile(itemFile()),
              "2\r\n\xDA\x94\r\n\x35\x15\x25\x38\xB7\r\n" + EncodeLine("Fonts", 0xF5) + "\r\n");
}

TEST_F(DirListFileTest, EmptyListIsAnEmptyFileAndMissingOrEmptyFilesLoadEmpty)
{
    DirList list;
    list.append(row("/srv/a", kImageOpen, "Decrypted"));
    // A missing file clears the list instead of keeping its old rows.
    LoadDirList(ctx, list, itemFile(), kSubItemCount);  // missing file
    EXPECT_TRUE(list.empty());

    SaveDirList(ctx, list, itemFile());
    // An empty list is saved as zero bytes, and loading that empty file clears the list again.
    EXPECT_EQ(TempDir::readFile(itemFile()), "");
    list.append(row("/srv/a", kImageOpen, "Decrypted"));
    LoadDirList(ctx, list, itemFile(), kSubItemCount);
    EXPECT_TRUE(list.empty());
}

TEST_F(DirListFileTest, LoneCrAnywhereIsDroppedLikeTheLineReaderDoes)
{
    // Stray CRs are looked for 64 bytes at a time and taken out where the line stands; a CR on
    // either side of a block's edge, or right before an LF, must read as if it were not there.
    const std::string longPath = "/srv/abcdefghij-klmnopqrstuvwxyz-0123456789-abcdefghij-klmnopqrstuvwxyz";
    // Two records, the second with empty state and disguise lines; the 71-byte path line starts at
    // byte 3 and so crosses the 64-byte block edge.
    const std::string clean = "0\r\n" + EncodeLine(longPath, 0xF5) + "\r\n" + EncodeLine("Decrypted", 0xF5)
        + "\r\n\r\n2\r\n" + EncodeLine("/srv/k", 0xF5) + "\r\n\r\n\r\n";
    // Tries a stray CR at every position, including before each LF and on both sides of byte 64.
    for (std::size_t at = 0; at < clean.size(); ++at) {
        std::string bytes = clean;
        bytes.insert(at, 1, '\r');
        writeItemFile(bytes);
        DirList list;
        LoadDirList(ctx, list, itemFile(), kSubItemCount);
        ASSERT_EQ(list.size(), 2u) << "CR at " << at;
        EXPECT_EQ(list[0].path(), longPath) << "CR at " << at;
        EXPECT_EQ(list[0].stateWord(), "Decrypted") << "CR at " << at;
        EXPECT_EQ(list[1].path(), "/srv/k") << "CR at " << at;
        EXPECT_EQ(list[1].imageIndex, 2) << "CR at " << at;
    }
}

TEST_F(DirListFileTest, TolerantReadsFollowTheLineConventions)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::vector<std::string>> rows;  // path, state, disguise
    };
    const std::string enc = EncodeLine("/srv/a", 0xF5);
    const std::string dec = EncodeLine("Decrypted", 0xF5);
    // A record cut short reads its missing texts as empty; anything after byte 26 is ignored; a 0
    // byte in a path line unscrambles to 0xF5, which asLoaded converts on Windows.
    const Case cases[] = {
        {"last record cut short", "0\r\n" + enc + "\r\n", {{"/srv/a", "", ""}}},
        {"bare LF endings", "0\n" + enc + "\n" + dec + "\n\n", {{"/srv/a", "Decrypted", ""}}},
        {"lone CR dropped", "0\r\r\n" + enc + "\r\n" + dec + "\r\r\n\r\n", {{"/srv/a", "Decrypted", ""}}},
        {"byte 26 ends the file",
         "0\r\n" + enc
             + "\r\n\x1A"
               "garbage\r\n",
         {{"/srv/a", "", ""}}},
        {"NUL is the scrambled key byte",
         "0\r\n" + enc + std::string(1, '\0') + "\r\n\r\n\r\n",
         {{asLoaded("/srv/a\xF5"), "", ""}}},
    };
    for (const Case& c : cases) {
        writeItemFile(c.bytes);
        DirList list;
        LoadDirList(ctx, list, itemFile(), kSubItemCount);
        ASSERT_EQ(list.size(), c.rows.size()) << c.name;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(list[i].path(), c.rows[i][0]) << c.name;
            EXPECT_EQ(list[i].stateWord(), c.rows[i][1]) << c.name;
            EXPECT_EQ(list[i].disguiseName(), c.rows[i][2]) << c.name;
        }
        // None of these quirks counts as damage, unlike the cases in the next test.
        EXPECT_FALSE(list.loadFailure().has_value()) << c.name;
    }
}

TEST_F(DirListFileTest, DamagedFileStopsTheLoadAndIsNeverSavedOver)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t goodRows;
        std::size_t badLine;
    };
    const std::string good = record(1, "/srv/a", "Encrypted", "");
    const Case cases[] = {
        {"first line not a number", "x\r\n" + good, 0, 1},
        {"extra empty line at the end", good + "\r\n", 1, 5},
        {"NUL in the number", good + std::string("1\0\r\n", 4) + good, 1, 5},
        {"number with trailing text", good + "2 rows\r\n", 1, 5},
        {"number too large", "99999999999\r\n" + good, 0, 1},
    };
    for (const Case& c : cases) {
        const std::string file = writeItemFile(c.bytes);
        DirList list;
        try {
            LoadDirList(ctx, list, file, kSubItemCount);
            ADD_FAILURE() << c.name << ": the load did not fail";
        } catch (const ListLoadError& error) {
            EXPECT_EQ(error.line(), c.badLine) << c.name;
            EXPECT_EQ(error.file(), file);
            // The message text names the same line number that line() returns.
            EXPECT_NE(std::string(error.what()).find("line " + std::to_string(c.badLine)), std::string::npos);
        }
        EXPECT_EQ(list.size(), c.goodRows) << c.name << ": the rows before the damage stay";
        // After a failed load, saving that list to the same file throws StoreError, and the file
        // keeps its damaged bytes.
        EXPECT_THROW(SaveDirList(ctx, list, file), StoreError) << c.name;
        EXPECT_EQ(TempDir::readFile(file), c.bytes) << c.name << ": the damaged file must stay as it was";
    }
}

// The guard set by a failed load is lifted by a later successful load of the same list.
TEST_F(DirListFileTest, SuccessfulLoadLiftsTheSaveGuard)
{
    const std::string file = writeItemFile("garbage\r\n");
    DirList list;
    EXPECT_THROW(LoadDirList(ctx, list, file, kSubItemCount), ListLoadError);
    writeItemFile(record(0, "/srv/a", "Decrypted", ""));
    LoadDirList(ctx, list, file, kSubItemCount);
    EXPECT_NO_THROW(SaveDirList(ctx, list, file));
}

TEST_F(DirListFileTest, HugeFileIsRefusedWithoutReadingIt)
{
    const std::string file = writeItemFile("");
    // One byte over kMaxListFileBytes; growTo sets the size without writing bytes, so the test
    // stays quick.
    ASSERT_TRUE(growTo(file, kMaxListFileBytes + 1));
    DirList list;
    // The load throws before any row is read, so the list stays empty.
    EXPECT_THROW(LoadDirList(ctx, list, file, kSubItemCount), platform::FileError);
    EXPECT_TRUE(list.empty());
}

TEST_F(DirListFileTest, FirstSaveCreatesTheDataDirectoryButNeverImage)
{
    DirList list;
    list.append(row("/srv/a", kImageOpen, "Decrypted"));
    SaveDirList(ctx, list, itemFile());
    // The first save makes "Image/Sub.." below an existing "Image".
    EXPECT_TRUE(fs.directoryExists(dir / "Image/Sub../"));

    test::TempDir bare;  // no "Image" folder: the data directory cannot be made
    // Without an "Image" folder the save throws and does not create one.
    EXPECT_THROW(SaveDirList(ctx, list, store::ItemFilePath(bare.path())), platform::FileError);
    EXPECT_FALSE(fs.directoryExists(bare / "Image"));
}

TEST_F(DirListFileTest, FailedSaveLeavesTheOldFileWholeAndTheNextSaveWorks)
{
    test::FaultyFileSystem faulty(fs);
    const StoreContext faultyCtx{faulty, notifier};
    DirList list;
    list.append(row("/srv/a", kImageOpen, "Decrypted"));
    SaveDirList(faultyCtx, list, itemFile());
    const std::string before = TempDir::readFile(itemFile());

    list.append(row("/srv/b", kImageOpen, "Decrypted"));
    // After failWrite(1) the save throws, and the file keeps the bytes of the earlier one-row
    // save.
    faulty.failWrite(1);
    EXPECT_THROW(SaveDirList(faultyCtx, list, itemFile()), platform::FileError);
    EXPECT_EQ(TempDir::readFile(itemFile()), before);

    // The next save, with no fault set, writes both rows.
    SaveDirList(faultyCtx, list, itemFile());
    DirList loaded;
    LoadDirList(ctx, loaded, itemFile(), kSubItemCount);
    EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(DirListFileTest, RowThatCannotBeStoredStopsTheSaveBeforeAnyWrite)
{
    DirList list;
    list.append(row("/srv/a", kImageOpen, "Decrypted"));
    SaveDirList(ctx, list, itemFile());
    const std::string before = TempDir::readFile(itemFile());
    // One path is a byte too long, the other holds byte 0xFF; each save throws StoreError before
    // the file is touched.
    for (const std::string& bad : {std::string(256, 'x'), std::string("/srv/\xFF")}) {
        // A copy per case keeps the one-row list unchanged for the next case.
        DirList broken = list;
        broken.append(row(bad, kImageOpen, "Decrypted"));
        EXPECT_THROW(SaveDirList(ctx, broken, itemFile()), StoreError);
        EXPECT_EQ(TempDir::readFile(itemFile()), before);
    }
}

}  // namespace
}  // namespace cm::store
