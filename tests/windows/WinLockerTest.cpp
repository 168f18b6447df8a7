// Locking through the Windows layer: the two-dot rename and the desktop.ini disguise as the
// Windows shell sees them, read back with Win32 itself.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/WinText.h"
#include "store/DirList.h"
#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/Messages.h"
#include "support/StoreFixture.h"

namespace cm::store {
namespace {

// Returns INVALID_FILE_ATTRIBUTES when the path does not exist, so callers must test for that
// value before they test any single bit.
DWORD attributesOf(const std::string& path)
{
    return GetFileAttributesW(platform::win::longPath(path).c_str());
}

// The INVALID_FILE_ATTRIBUTES test has to come first: that value has every bit set,
// FILE_ATTRIBUTE_DIRECTORY included, so without it a missing path would count as a folder.
bool isFolder(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Wine's ntdll exports wine_get_version and Windows' does not, so finding that export marks a run
// under Wine.
bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class WinLockerTest : public test::StoreFixture {
protected:
    // Makes the folder with one file whose content the test compares after each step. It registers
    // the folder as decrypted with the given disguise and returns the index of the last row, the
    // one AddDir has just appended.
    std::size_t addFolder(const std::string& name, std::string_view disguise)
    {
        const std::string path = dir.makeDir(name);
        dir.writeFile(name + "\\notes.txt", "content of Photos");
        EXPECT_TRUE(AddDir(ctx, list, path, kStateDecrypted, disguise));
        return list.size() - 1;
    }

    // Shared by addFolder and the test bodies; the loop test replaces it with a fresh list for
    // each case.
    DirList list;
};

TEST_F(WinLockerTest, LocksAndUnlocksByRenameAndByDisguise)
{
    struct Case {
        const char* what;
        const char* disguise;
        bool rename;
        // The folder is found at this name while it is locked. The two-dot name is the same
        // whether rename is asked or not, and a disguise moves the folder only when rename is
        // asked.
        const char* lockedName;  // where the folder is while locked
        bool withIni;
    };
    // The last case gives the disguise in bytes of another encoding and expects the locked folder
    // under its UTF-8 form, so the lock converts the disguise before it renames.
    const Case cases[] = {
        {"two dots", "", false, "Photos..", false},
        {"two dots, rename asked", "", true, "Photos..", false},
        {"disguise in place", "Control Panel", false, "Photos", true},
        {"disguise by name", "Control Panel", true, "Control Panel", true},
        {"disguise by a GBK name", "\xBC\xC7\xCA\xC2\xB1\xBE", true, "\xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC", true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case in a folder of its own: a disguise name is taken in the folder's parent.
        const std::string parent = "case" + std::to_string(index++) + "\\";
        list = DirList();
        const std::size_t row = addFolder(parent + "Photos", c.disguise);
        const std::string folder = dir / (parent + "Photos");
        const std::string locked = dir / (parent + c.lockedName);

        ASSERT_TRUE(LockDir(ctx, list, row, c.rename));
        EXPECT_NE(list[row].stateWord(), kStateDecrypted);
        EXPECT_TRUE(isFolder(locked));
        // Only a lock that moved the folder leaves the old name empty.
        if (locked != folder) {
            EXPECT_FALSE(isFolder(folder)) << "the old name is gone";
        }
        EXPECT_EQ(test::TempDir::readFile(locked + "\\notes.txt"), "content of Photos") << "content untouched";
        // Every case, rename or disguise, marks the locked folder System.
        EXPECT_TRUE(attributesOf(locked) & FILE_ATTRIBUTE_SYSTEM) << "the folder is marked System";
        if (c.withIni) {
            const std::string ini = test::TempDir::readFile(locked + "\\desktop.ini");
            EXPECT_NE(ini.find("CLSID="), std::string::npos) << ini;
            // Wine keeps these marks on files for root (as the tests run here), not for other users.
            EXPECT_EQ(attributesOf(locked + "\\desktop.ini") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
                      DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM});
        }

        // Unlocks with the same rename flag as the lock, so the folder is looked for where that
        // lock put it.
        EXPECT_EQ(UnlockDir(ctx, list, row, c.rename), UnlockResult::Unlocked);
        EXPECT_EQ(list[row].stateWord(), kStateDecrypted);
        EXPECT_TRUE(isFolder(folder));
        if (locked != folder) {
            EXPECT_FALSE(isFolder(locked));
        }
        EXPECT_FALSE(attributesOf(folder) & FILE_ATTRIBUTE_SYSTEM) << "System is taken off again";
        EXPECT_EQ(attributesOf(folder + "\\desktop.ini"), INVALID_FILE_ATTRIBUTES) << "our desktop.ini goes";
        EXPECT_EQ(test::TempDir::readFile(folder + "\\notes.txt"), "content of Photos");
        EXPECT_TRUE(notifier.messages.empty());
        // Clears the messages so that a failure in one case is not reported again by every later
        // case.
        notifier.messages.clear();
    }
}

TEST_F(WinLockerTest, AFolderWithAFileHeldOpenIsNotLocked)
{
    const std::size_t row = addFolder("Busy", "");
    const std::string folder = dir / "Busy";
    // Held without sharing delete, as an editor holds a document.
    const HANDLE held = CreateFileW(platform::win::longPath(folder + "\\notes.txt").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool locked = LockDir(ctx, list, row, false);
    // The handle is closed right after the attempt and before any check can end the test early, so
    // the file is not still held when the folder is cleaned up.
    CloseHandle(held);
    // The skip applies only when the lock went through under Wine; a refused lock is checked on
    // both.
    if (locked && underWine())
        GTEST_SKIP() << "Wine renames a folder while a file inside is open; Windows refuses";
    EXPECT_FALSE(locked);
    EXPECT_EQ(list[row].stateWord(), kStateDecrypted) << "the row tells the truth";
    EXPECT_TRUE(isFolder(folder));
    // Makes sure that no half-done two-dot rename was left beside the folder.
    EXPECT_FALSE(isFolder(folder + ".."));
    ASSERT_EQ(notifier.messages.size(), 1u);
    // An rfind from position 0 that returns 0 means the message starts with kLockFailed; text
    // after that prefix is not checked.
    EXPECT_EQ(notifier.messages[0].rfind(std::string(messages::kLockFailed), 0), 0u) << notifier.messages[0];
}

}  // namespace
}  // namespace cm::store
