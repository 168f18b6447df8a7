#pragma once

#include <string>

#include <gtest/gtest.h>

#include "support/NativeFileSystem.h"
#include "store/DataPaths.h"
#include "store/StoreContext.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

namespace cm::test {

/// A temporary executable folder with its "Image" folder, a real file system and a notifier
/// that records what the user would have been shown.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() { dir.makeDir("Image"); }

    std::string exeDir() const { return dir.path(); }
    std::string itemFile() const { return store::ItemFilePath(exeDir()); }
    std::string userFile() const { return store::UserFilePath(exeDir()); }

    TempDir dir;
    NativeFileSystem fs;
    RecordingNotifier notifier;
    store::StoreContext ctx{fs, notifier};
};

}  // namespace cm::test
