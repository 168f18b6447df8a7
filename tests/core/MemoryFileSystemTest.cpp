// The fuzzers' in-memory file system keeps the list lock and the catch-up working, as the disk's
// does: a silent stand-in would let a fuzz run miss what they guard.

#include "../../fuzz/MemoryFileSystem.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/FileError.h"
#include "store/DataPaths.h"
#include "store/DirListFile.h"
#include "store/ListOwner.h"
#include "support/RecordingNotifier.h"

namespace cm::fuzz {
namespace {

// A folder exists only once it is inserted into fs.folders, and lockFolder on an unlisted one
// throws, so the tree the tests use is made here first.
class MemoryFileSystemTest : public ::testing::Test {
protected:
    MemoryFileSystemTest()
    {
        for (const char* folder : {"/t", "/t/Image", "/t/Image/Sub..", "/t/a", "/t/b"})
            fs.folders.insert(folder);
    }
    MemoryFileSystem fs;
    test::RecordingNotifier notifier;
};

TEST_F(MemoryFileSystemTest, AFolderLockIsHeldUntilItGoesAndASecondOneIsRefused)
{
    {
        // "/t/" and "/t" name the same folder, so the second lock throws at once instead of
        // blocking.
        const auto held = fs.lockFolder("/t/");
        ASSERT_NE(held, nullptr);
        EXPECT_THROW(fs.lockFolder("/t"), platform::FileError) << "it would wait for ever on a disk";
    }
    EXPECT_NE(fs.lockFolder("/t"), nullptr) << "free again once the first went";
    EXPECT_THROW(fs.lockFolder("/none"), platform::FileError);
}

TEST_F(MemoryFileSystemTest, ListingAndStampsFollowTheFiles)
{
    fs.writeFileAtomic("/t/x.txt", "one");
    std::vector<std::string> names = fs.listFolder("/t/");
    // Sorted first because the listing order is not relied on; only the direct children of /t
    // appear, so Image/Sub.. is not listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Image", "a", "b", "x.txt"}));

    const std::string first = fs.fileStamp("/t/x.txt");
    EXPECT_FALSE(first.empty());
    fs.writeFileAtomic("/t/x.txt", "two");
    // Each write changes the file's stamp, and a missing file gives an empty stamp.
    EXPECT_NE(fs.fileStamp("/t/x.txt"), first);
    EXPECT_EQ(fs.fileStamp("/t/none.txt"), "");
}

TEST_F(MemoryFileSystemTest, AnOwnerCatchesUpWithAnotherOwnersSave)
{
    const std::string file = store::ItemFilePath("/t/");
    store::ListOwner first(fs, notifier, store::kDefaultLineKey, file);
    store::ListOwner second(fs, notifier, store::kDefaultLineKey, file);
    first.logIn();
    second.logIn();
    // The second owner saves /t/a first; the first owner must reread the file before its own edit,
    // so it ends with both rows and /t/a first.
    second.edit([](store::DirList& list) { list.append(store::DirEntry("/t/a", 0, {"Decrypted", ""})); });
    first.edit([](store::DirList& list) { list.append(store::DirEntry("/t/b", 0, {"Decrypted", ""})); });
    ASSERT_EQ(first.list().size(), 2u) << "the second owner's row was read before the change";
    EXPECT_EQ(first.list()[0].path(), "/t/a");
}

}  // namespace
}  // namespace cm::fuzz
