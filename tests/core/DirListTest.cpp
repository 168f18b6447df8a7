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

TEST(FindPath, MatchesPathsByteForByte)
{
    struct Case {
        const char* query;
        bool found;
    };
    const Case cases[] = {
        {"/home/ann/Photos", true},
        {"/HOME/ANN/PHOTOS", false},  // Linux names differ by letter case
        {"/home/ann/photos", false},
        {"/home/ann/Photos/", false},  // a trailing separator is another path
        {"/home/ann/Photo", false},
        {"/home/ann/Photos..", false},  // the locked name is not the folder
        {"/home/ann/\xC3\xA9t\xC3\xA9", true},
        {"/HOME/ANN/\xC3\xA9T\xC3\xA9", false},
        {"/home/ann/\xC3\x89t\xC3\xA9", false},
    };
    for (const Case& c : cases) {
        DirList list = listOf({"/home/ann/Photos", "/home/ann/\xC3\xA9t\xC3\xA9"});
        EXPECT_EQ(list.findPath(c.query).has_value(), c.found) << c.query;
    }
}

TEST(FindPath, FoldersDifferingOnlyInLetterCaseAreListedApart)
{
    // As the list's add does: a path is appended only when the index does not know it.
    DirList list;
    const auto add = [&](const char* path) {
        if (list.findPath(path))
            return false;
        list.append(DirEntry(path, kImageOpen, {std::string(kStateDecrypted), ""}));
        return true;
    };
    EXPECT_TRUE(add("/x/Docs"));
    EXPECT_TRUE(add("/x/docs")) << "docs is another folder than Docs";
    EXPECT_TRUE(add("/x/DOCS"));
    EXPECT_FALSE(add("/x/docs")) << "the same bytes again are a duplicate";
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.findPath("/x/Docs"), 0u);
    EXPECT_EQ(list.findPath("/x/docs"), 1u);
    EXPECT_EQ(list.findPath("/x/DOCS"), 2u);
}

TEST(FindPath, IndexKeepsCaseVariantsApartAcrossGrowthAndRebuilds)
{
    // Every spelling of "ab...": 2^10 paths equal but for letter case, through several growths
    // of the index, then through a rebuild after an erase, and the same through a load.
    std::vector<std::string> paths;
    for (unsigned mask = 0; mask < 1024; ++mask) {
        std::string path = "/data/abcdefghij";
        for (unsigned bit = 0; bit < 10; ++bit)
            if (mask & (1u << bit))
                path[6 + bit] = static_cast<char>(path[6 + bit] - 'a' + 'A');
        paths.push_back(path);
    }
    DirList appended;
    for (const std::string& path : paths)
        appended.append(DirEntry(path, kImageOpen, {std::string(kStateDecrypted), ""}));
    // Loaded rows refer to the bytes the loader keeps; fewer rows were expected than arrive, so
    // the index also grows during the load.
    std::string bytes;
    for (const std::string& path : paths)
        bytes += path;
    DirList loaded;
    {
        DirList::Loader loader(loaded, bytes);
        loader.reserve(8);
        const std::string_view kept(loader.text().data(), loader.text().size());
        std::size_t at = 0;
        for (const std::string& path : paths) {
            loader.add(kept.substr(at, path.size()), kImageOpen, {});
            at += path.size();
        }
    }
    for (DirList* list : {&appended, &loaded}) {
        for (std::size_t row = 0; row < paths.size(); ++row)
            ASSERT_EQ(list->findPath(paths[row]), row) << paths[row];
        list->erase(0);
        EXPECT_FALSE(list->findPath(paths[0]).has_value());
        EXPECT_EQ(list->findPath(paths[1]), 0u);
        EXPECT_EQ(list->findPath(paths.back()), paths.size() - 2);
    }
}

TEST(Rows, NameTheChosenFoldersAfterTheRowsMoved)
{
    using Rows = store::Rows;
    const DirList before = listOf({"/a/one", "/a/ONE", "/a/two", "/a/one", "/a/three"});
    struct Case {
        const char* name;
        DirList now;
        std::vector<std::size_t> chosen;  // rows of `before`
        std::vector<std::size_t> expected;  // rows of `now`
    };
    DirList erased = before;
    erased.erase(1);  // another process took "/a/ONE" off: the rows after it moved up
    const Case cases[] = {
        {"unchanged list: the rows as chosen, ascending", before, {4, 2}, {2, 4}},
        {"a duplicate path chosen at its own row stays that row", before, {3}, {3}},
        {"rows moved: found again by path", erased, {2, 4}, {1, 3}},
        {"a duplicate whose row moved: the first row of its path", erased, {3}, {0}},
        {"a row no longer listed is left out", erased, {1, 2}, {1}},
        {"chosen twice: acted on once", before, {0, 0}, {0}},
        {"nothing chosen", before, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rows::at(before, c.chosen).resolve(c.now), c.expected) << c.name;
    EXPECT_EQ(Rows::all().resolve(erased), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_TRUE(Rows::at(before, std::vector<std::size_t>{9}).resolve(before).empty()) << "past the end";
}

TEST(FindPath, IndexFollowsErasedAndAppendedRows)
{
    DirList list = listOf({"/a/one", "/a/two", "/a/one", "/a/four"});
    list.erase(0);  // the duplicate further down is now the first "/a/one"
    ASSERT_EQ(list.findPath("/a/one"), 1u);
    EXPECT_EQ(list.findPath("/a/four"), 2u);
    list.erase(1);
    EXPECT_FALSE(list.findPath("/a/one").has_value());
    list.append(DirEntry("/a/one", kImageOpen, {"Decrypted", ""}));
    EXPECT_EQ(list.findPath("/a/one"), 2u);
    EXPECT_FALSE(list.findPath("/A/ONE").has_value());
    list.clear();
    EXPECT_FALSE(list.findPath("/a/two").has_value());
}

}  // namespace
}  // namespace cm::store
