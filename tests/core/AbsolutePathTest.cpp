#include "platform/AbsolutePath.h"

#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/Process.h"
#include "support/TempDir.h"

namespace cm::platform {
namespace {

TEST(AbsoluteCleanPath, NamesOneFolderWhateverTheSpelling)
{
    struct Case {
        const char* path;
        const char* workingFolder;
        const char* expected;
    };
    const Case cases[] = {
        {"papers", "/home/ann/work", "/home/ann/work/papers"},
        {"papers", "/home/ann/work/", "/home/ann/work/papers"},
        {"papers", "/", "/papers"},
        {"./a", "/home/ann/work", "/home/ann/work/a"},
        {"a/../b", "/home/ann/work", "/home/ann/work/b"},
        {"a//b/", "/home/ann/work", "/home/ann/work/a/b"},
        {"Secret/", "/home/ann/work", "/home/ann/work/Secret"},
        {"./a/../Secret", "/home/ann/work", "/home/ann/work/Secret"},
        {".", "/home/ann/work", "/home/ann/work"},
        {"..", "/home/ann/work", "/home/ann"},
        {"../../../../..", "/home/ann/work", "/"},  // nothing lies above the root
        {"/", "/home/ann/work", "/"},
        {"//", "/home/ann/work", "/"},
        {"/..", "/home/ann/work", "/"},
        {"/../x", "/home/ann/work", "/x"},
        {"/home//ann/./Photos/", "/elsewhere", "/home/ann/Photos"},
        {"/home/ann/Photos/..", "/elsewhere", "/home/ann"},  // a real ".." component
        {"Photos..", "/home/ann", "/home/ann/Photos.."},  // a name ending in dots is a name
        {"Photos../", "/home/ann", "/home/ann/Photos.."},
        {"/x/Photos../.", "/elsewhere", "/x/Photos.."},
        {"...", "/home/ann", "/home/ann/..."},
        {".hidden/..x", "/home/ann", "/home/ann/.hidden/..x"},
        {"\xC3\xA9t\xC3\xA9/\xFF", "/home/ann", "/home/ann/\xC3\xA9t\xC3\xA9/\xFF"},
        {"/home/ann/Photos", "", "/home/ann/Photos"},  // absolute: no working folder needed
        {"", "/home/ann", ""},  // no path names nothing, not the working folder
        {"papers", "", ""},  // no working folder to start from
        {"papers", "relative/work", ""},
    };
    for (const Case& c : cases) {
        const std::string clean = absoluteCleanPath(c.path, c.workingFolder, PathStyle::Posix);
        EXPECT_EQ(clean, c.expected) << '"' << c.path << "\" in " << c.workingFolder;
        if (!clean.empty()) {
            EXPECT_EQ(absoluteCleanPath(clean, "/elsewhere", PathStyle::Posix), clean) << "a clean path stays as it is";
        }
    }
}

// Paths as Explorer, cmd and PowerShell hand them over: drives, shares, either separator.
TEST(AbsoluteCleanPath, WindowsPathsFromDrivesAndShares)
{
    struct Case {
        const char* path;
        const char* workingFolder;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\Users\\ann\\Photos", "D:\\work", "C:\\Users\\ann\\Photos"},
        {"C:/Users/ann/Photos/", "D:\\work", "C:\\Users\\ann\\Photos"},  // PowerShell's completion
        {"C:\\Users\\ann\\Photos\\", "", "C:\\Users\\ann\\Photos"},
        {"papers", "C:\\Users\\ann", "C:\\Users\\ann\\papers"},
        {"papers", "C:\\", "C:\\papers"},
        {"..\\..\\..", "C:\\Users\\ann", "C:\\"},  // nothing lies above the drive
        {"C:\\", "D:\\", "C:\\"},
        {"\\notes", "D:\\work\\x", "D:\\notes"},  // the working drive, from its top
        {"C:notes", "C:\\work", "C:\\work\\notes"},
        {"C:notes", "D:\\work", ""},  // that drive's own folder is not known
        {"Photos..", "C:\\Users\\ann", "C:\\Users\\ann\\Photos.."},  // a name ending in dots is a name
        {"Photos..\\", "C:\\Users\\ann", "C:\\Users\\ann\\Photos.."},
        {"\\\\nas\\share\\Photos\\..\\..\\..", "C:\\", "\\\\nas\\share\\"},  // never above the share
        {"//nas/share/Photos", "C:\\", "\\\\nas\\share\\Photos"},
        {"\\\\nas", "C:\\", ""},  // a server without a share
        {"papers", "relative\\work", ""},
        {"", "C:\\", ""},
    };
    for (const Case& c : cases) {
        const std::string clean = absoluteCleanPath(c.path, c.workingFolder, PathStyle::Windows);
        EXPECT_EQ(clean, c.expected) << '"' << c.path << "\" in " << c.workingFolder;
        if (!clean.empty()) {
            EXPECT_EQ(absoluteCleanPath(clean, "E:\\elsewhere", PathStyle::Windows), clean)
                << "a clean path stays as it is";
        }
    }
}

// Restores the test process's working folder whatever a test does with it.
class WorkingFolderTest : public ::testing::Test {
protected:
    WorkingFolderTest() { m_saved = workingFolder(); }
    ~WorkingFolderTest() override { EXPECT_EQ(::chdir(m_saved.c_str()), 0); }

private:
    std::string m_saved;
};

TEST_F(WorkingFolderTest, IsTheFolderTheProcessStandsInAndEmptyOnceItIsGone)
{
    test::TempDir dir;
    const std::string folder = dir.makeDir("work");
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    char resolved[4096];
    ASSERT_NE(::realpath(folder.c_str(), resolved), nullptr);
    EXPECT_EQ(workingFolder(), resolved);

    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    EXPECT_EQ(workingFolder(), "") << "a removed working folder cannot be a start for relative paths";
}

}  // namespace
}  // namespace cm::platform
