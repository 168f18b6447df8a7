#include "store/DirList.h"

#include <gtest/gtest.h>

namespace cm::store {
namespace {

DirList listOf(std::initializer_list<const char*> paths)
{
    DirList list;
    for (const char* path : paths)
        list.append(DirEntry(path, kImageOpen, {std::string(kStateDecrypted), ""}));
    return list;
}

std::vector<bool> selection(const DirList& list)
{
    std::vector<bool> flags;
    for (const DirEntry& row : list)
        flags.push_back(row.selected);
    return flags;
}

TEST(FindDir, ComparesWithAsciiCaseFoldedOnly)
{
    struct Case {
        const char* query;
        bool found;
    };
    const Case cases[] = {
        {"/home/ann/Photos", true},
        {"/HOME/ANN/PHOTOS", true},
        {"/home/ann/photos", true},
        {"/home/ann/Photos/", false},   // a trailing separator is another path
        {"/home/ann/Photo", false},
        {"/home/ann/\xC3\xA9t\xC3\xA9", true},
        {"/HOME/ANN/\xC3\xA9T\xC3\xA9", true},
        {"/home/ann/\xC3\x89t\xC3\xA9", false},  // non-ASCII letters must match exactly
    };
    for (const Case& c : cases) {
        DirList list = listOf({"/home/ann/Photos", "/home/ann/\xC3\xA9t\xC3\xA9"});
        EXPECT_EQ(FindDir(list, c.query), c.found) << c.query;
        if (!c.found) {
            EXPECT_FALSE(list.currentRow().has_value()) << "a miss must not change the selection";
        }
    }
}

TEST(FindDir, SelectsTheFirstMatchAndKeepsOtherSelections)
{
    DirList list = listOf({"/a/one", "/a/two", "/a/ONE", "/a/three"});
    list[3].selected = true;
    ASSERT_TRUE(FindDir(list, "/A/one"));
    EXPECT_EQ(selection(list), (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(list.currentRow(), 0u);
}

TEST(FindDir, IndexFollowsErasedAndAppendedRows)
{
    DirList list = listOf({"/a/one", "/a/two", "/a/one", "/a/four"});
    list.erase(0);  // the duplicate further down is now the first "/a/one"
    ASSERT_EQ(list.findPath("/a/one"), 1u);
    EXPECT_EQ(list.findPath("/a/four"), 2u);
    list.erase(1);
    EXPECT_FALSE(list.findPath("/a/one").has_value());
    list.append(DirEntry("/a/one", kImageOpen, {"Decrypted", ""}));
    EXPECT_EQ(list.findPath("/A/ONE"), 2u);
    list.clear();
    EXPECT_FALSE(list.findPath("/a/two").has_value());
}

TEST(ClearDirSelection, UnselectsEveryRow)
{
    DirList list = listOf({"/a/one", "/a/two"});
    list.selectAll();
    ClearDirSelection(list);
    EXPECT_EQ(selection(list), (std::vector<bool>{false, false}));
    EXPECT_FALSE(list.currentRow().has_value());
}

}  // namespace
}  // namespace cm::store
