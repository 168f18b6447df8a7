// The folder list on Windows keeps its paths in the system's ANSI code page, as the tool always
// wrote it there; the program holds them in UTF-8.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/WinText.h"
#include "store/DirListFile.h"
#include "store/LineScrambler.h"
#include "store/Messages.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

class WinListFileTest : public test::StoreFixture {};

TEST_F(WinListFileTest, PathsAreStoredInTheAnsiCodePageAndLoadedAsUtf8)
{
    // "Fotos-été" and "Akten-Übersicht": both have a form in every Western and in the Chinese code page.
    for (const std::string name : {"Fotos-\xC3\xA9t\xC3\xA9",
                                   "Akten-\xC3\x9C"
                                   "bersicht",
                                   "plain"}) {
        SCOPED_TRACE(name);
        bool held = false;
        const std::string ansi = platform::win::toCodePage(name, CP_ACP, &held);
        if (!held)
            GTEST_SKIP() << "this system's code page " << GetACP() << " has no form for " << name;
        const std::string folder = dir.makeDir(name);
        DirList list;
        ASSERT_TRUE(AddDir(ctx, list, folder, kStateDecrypted, ""));
        SaveDirList(ctx, list, itemFile());

        const std::string bytes = test::TempDir::readFile(itemFile());
        const std::size_t start = bytes.find("\r\n") + 2;
        const std::string storedPath
            = DecodeLine(bytes.substr(start, bytes.find("\r\n", start) - start), kDefaultLineKey);
        EXPECT_EQ(storedPath, platform::win::toCodePage(folder, CP_ACP)) << "the file holds the code page's bytes";

        DirList loaded;
        LoadDirList(ctx, loaded, itemFile(), kSubItemCount);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].path(), folder) << "the program gets UTF-8 back";
    }
}

TEST_F(WinListFileTest, APathTheCodePageCannotHoldIsRefusedNotDamaged)
{
    const std::string folder = dir.makeDir("Smile-\xF0\x9F\x98\x80");  // no ANSI code page has U+1F600
    DirList list;
    EXPECT_FALSE(AddDir(ctx, list, folder, kStateDecrypted, ""));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(notifier.messages, std::vector<std::string>{std::string(messages::kPathUnstorable) + "\r" + folder});

    list.append(DirEntry(folder, kImageOpen, {kStateDecrypted, ""}));  // as a row made elsewhere
    EXPECT_THROW(SaveDirList(ctx, list, itemFile()), StoreError);
    EXPECT_FALSE(fs.fileExists(itemFile())) << "nothing half written";
}

}  // namespace
}  // namespace cm::store
