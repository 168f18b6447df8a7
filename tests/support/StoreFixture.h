#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/NativeFileSystem.h"
#include "store/DataPaths.h"
#include "store/DirListFile.h"
#include "store/StoreContext.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

namespace cm::test {

/// The state word of every row of a list file.
inline std::vector<std::string> StoredStates(const store::StoreContext& ctx, const std::string& listFile)
{
    store::DirList list;
    store::LoadDirList(ctx, list, listFile, store::kSubItemCount);
    std::vector<std::string> states;
    for (const store::DirEntry& row : list)
        states.emplace_back(row.stateWord());
    return states;
}

/// A temporary executable folder with its "Image" folder, a real file system and a notifier
/// that records what the user would have been shown.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() { dir.makeDir("Image"); }

    std::string exeDir() const { return dir.path(); }
    std::string itemFile() const { return store::ItemFilePath(exeDir()); }
    std::string userFile() const { return store::UserFilePath(exeDir()); }

    /// A folder with one file in it (named for the folder, holding its name).
    std::string folder(const std::string& name)
    {
        const std::string path = dir.makeDir(name);
        dir.writeFile(name + "/file.txt", name);
        return path;
    }
    /// The state word of every row of the stored list file.
    std::vector<std::string> storedStates() const { return StoredStates(ctx, itemFile()); }

    TempDir dir;
    NativeFileSystem fs;
    RecordingNotifier notifier;
    store::StoreContext ctx{fs, notifier};
};

}  // namespace cm::test
