// Every writer against a real full file system (a small tmpfs): the write fails with the file
// system's error, the old file stays whole, and the next write works once there is room again.

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "app/HandOff.h"
#include "config/IniFiles32.h"
#include "platform/FileError.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/RegFileRegistry.h"
#include "store/DataPaths.h"
#include "store/DirListFile.h"
#include "store/Options.h"
#include "store/PasswordFile.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

namespace cm {
namespace {

using test::TempDir;

class FullDiskTest : public ::testing::Test {
protected:
    // Skips rather than fails when the process is not root or the mount is refused; `mounted` is
    // set only after a successful mount, so TearDown never unmounts a directory that was never
    // mounted.
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting a small tmpfs needs root";
        // The 512k size limit keeps the file system small, so fill() reaches the end of free space
        // after a few hundred 4096-byte blocks.
        if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=512k") != 0)
            GTEST_SKIP() << "this machine does not allow mounting a tmpfs";
        mounted = true;
        // Every writer's file sits under exeDir, inside the mount, so all of them write to the
        // small file system.
        exeDir = mountPoint.path() + "tool/";
        std::filesystem::create_directories(exeDir + "Image");
    }
    void TearDown() override
    {
        // MNT_DETACH detaches the mount even if something still has a file open on it.
        if (mounted)
            ::umount2(mountPoint.path().c_str(), MNT_DETACH);
    }

    // Fills the file system to the last byte.
    void fill()
    {
        std::ofstream filler(mountPoint.path() + "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Each block is flushed right away, so a lack of space shows up as a failed write or flush
        // and ends the loop rather than staying in the stream's buffer.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {}
    }
    // Deleting the filler gives back all the space fill() took.
    void makeRoom() { std::filesystem::remove(mountPoint.path() + "filler"); }

    TempDir mountPoint;
    bool mounted = false;
    std::string exeDir;
    platform::LinuxFileSystem fs;
    test::RecordingNotifier notifier;
    // Built from fs and notifier, so those two members must stay declared above this one.
    store::StoreContext ctx{fs, notifier};
};

TEST_F(FullDiskTest, EveryWriterKeepsItsOldFileWhenTheDiskIsFull)
{
    // prepare runs before the write that must fail and again before the write that must work, so
    // both start from the same state.
    struct Writer {
        const char* name;
        std::string file;
        std::function<void(int generation)> write;
        std::function<void()> prepare = [] {};
    };
    platform::RegFileRegistry registry(exeDir + "config/registry.reg");
    // Shared across generations, so each save writes the whole list, one entry longer than the
    // last.
    store::DirList list;
    const std::vector<Writer> writers = {
        {"list", store::ItemFilePath(exeDir),
         [&](int generation) {
             list.append(store::DirEntry("/srv/folder-" + std::to_string(generation) + std::string(200, 'p'), 0,
                                         {"Decrypted", ""}));
             store::SaveDirList(ctx, list, store::ItemFilePath(exeDir));
         }},
        {"options", store::OptionsFilePath(exeDir),
         [&](int generation) {
             store::Options options = store::Options::defaults();
             // The name length is 100 plus the generation (100, 101, 102), so every generation
             // writes different content and a half-written file would not match the old one.
             options.disguiseName = std::string(static_cast<std::size_t>(100 + generation), 'd');
             store::SaveOptions(ctx, options, store::OptionsFilePath(exeDir));
         }},
        {"password", store::UserFilePath(exeDir),
         [&](int generation) {
             store::WritePasswordFile(ctx, store::UserFilePath(exeDir), "pw" + std::to_string(generation), "");
         }},
        {"settings", exeDir + "Cindermoor_option.ini",
         [&](int generation) {
             config::TIniFile32 ini(fs, exeDir + "Cindermoor_option.ini");
             // A new key each generation makes the file grow by a 300-byte value on every write.
             ini.WriteString("option", "Key" + std::to_string(generation), std::string(300, 'v'));
         }},
        {"skin settings", exeDir + "Cindermoor_skinfile.ini",
         [&](int generation) {
             config::TIniFile32 ini(fs, exeDir + "Cindermoor_skinfile.ini");
             ini.WriteString("data", "skinfile", std::string(static_cast<std::size_t>(200 + generation), 's'));
         }},
        {"registry", exeDir + "config/registry.reg",
         [&](int generation) {
             registry.writeString(platform::RegistryRoot::LocalMachine, "Software\\Cindermoor",
                                  "Value" + std::to_string(generation), std::string(300, 'r'));
         }},
        {"hand-off request", exeDir + "Temp.Lst",
         [&](int generation) {
             // A pending Temp.Lst would make this write wait; the prepare step deletes it, so the
             // write goes ahead and meets the full disk.
             app::WriteHandOffRequest(fs, exeDir, {"AppectList", "/srv/" + std::to_string(generation)});
         },
         [&] { fs.deleteFile(exeDir + "Temp.Lst"); }},  // taken by the running instance meanwhile
        {"reload signal", exeDir + "ReLoad", [&](int) { app::WriteReloadSignal(fs, exeDir); }},
    };
    // Generation 0 runs while there is room and gives each writer an old file to compare against.
    for (const Writer& writer : writers)
        writer.write(0);

    for (const Writer& writer : writers) {
        const std::string before = TempDir::readFile(writer.file);
        writer.prepare();
        fill();
        try {
            writer.write(1);
            ADD_FAILURE() << writer.name << ": the write on a full disk did not fail";
        } catch (const platform::FileError& error) {
            // The message must carry the file system's own text for ENOSPC.
            EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos)
                << writer.name << ": " << error.what();
        }
        // The request file was deleted by prepare, so there is no old file to keep; the check is
        // that no partial request is left behind.
        if (writer.file.ends_with("Temp.Lst")) {
            EXPECT_FALSE(fs.fileExists(writer.file)) << "no half request";
        } else {
            EXPECT_EQ(TempDir::readFile(writer.file), before) << writer.name << ": the old file must stay whole";
        }
        makeRoom();
        writer.prepare();
        EXPECT_NO_THROW(writer.write(2)) << writer.name << ": the next write works once there is room";
    }
}

}  // namespace
}  // namespace cm
