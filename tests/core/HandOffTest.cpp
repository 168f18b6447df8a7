/*
 * Tests the hand-off between instances through files: WriteHandOffRequest writes a verb line and a
 * folder line to Temp.Lst, and TakeHandOffRequest reads them and deletes the file. A writer that
 * finds a request still pending waits, and throws HandOffTimeout if it waits too long. The ReLoad
 * signal file is written and cleared, and SeeFile polls on a fixed period for both files.
 * FaultyFileSystem wraps the native file system to count looks at a path or to make writes fail,
 * so the threaded tests wait on events instead of fixed sleeps.
 */
#include "app/HandOff.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/SeeFile.h"
#include "platform/FileError.h"
#include "support/NativeFileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

namespace cm::app {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

class HandOffTest : public ::testing::Test {
protected:
    TempDir dir;
    test::NativeFileSystem fs;
};

TEST_F(HandOffTest, RequestTravelsWholeAndIsTakenOnce)
{
    WriteHandOffRequest(fs, dir.path(), {"AppectList", "/home/ann/My Photos"});
    // Each line ends in CRLF, including the last.
    EXPECT_EQ(TempDir::readFile(dir / "Temp.Lst"), "AppectList\r\n/home/ann/My Photos\r\n");

    const auto request = TakeHandOffRequest(fs, dir.path());
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->verb, "AppectList");
    EXPECT_EQ(request->folder, "/home/ann/My Photos");
    EXPECT_FALSE(fs.fileExists(dir / "Temp.Lst"));
    // Taking deletes the file, so the same request can't be handled twice.
    EXPECT_FALSE(TakeHandOffRequest(fs, dir.path()).has_value()) << "a repeated event finds nothing";
}

TEST_F(HandOffTest, ShortOrForeignRequestsAreTakenAsEmptyLines)
{
    struct Case {
        std::string bytes, verb, folder;
    };
    // An empty file still counts as a request with empty fields; a bare LF also ends a line; any
    // line after the second is ignored.
    const Case cases[] = {
        {"", "", ""},
        {"AppectList", "AppectList", ""},
        {"AppectList\n/x", "AppectList", "/x"},
        {"JiaMi\r\n/x\r\nmore\r\n", "JiaMi", "/x"},
    };
    for (const Case& c : cases) {
        dir.writeFile("Temp.Lst", c.bytes);
        const auto request = TakeHandOffRequest(fs, dir.path());
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->verb, c.verb);
        EXPECT_EQ(request->folder, c.folder);
        // Every case leaves no file behind, so the next writeFile starts clean.
        EXPECT_FALSE(fs.fileExists(dir / "Temp.Lst"));
    }
}

TEST_F(HandOffTest, PendingRequestIsWaitedForNeverOverwritten)
{
    WriteHandOffRequest(fs, dir.path(), {"AppectList", "/first"});
    test::FaultyFileSystem writer(fs);
    // Counts how often the writer checks Temp.Lst, so the consumer can tell when the second write
    // is already waiting.
    writer.countLooksAt(TempLstPath(dir.path()));
    std::thread consumer([&] {
        // Taken only once the second write has found it pending, and so waits.
        EXPECT_TRUE(writer.waitForLooks(2, 10s)) << "the second write tried again";
        const auto first = TakeHandOffRequest(fs, dir.path());
        EXPECT_EQ(first ? first->folder : "", "/first");
    });
    // Blocks until the consumer takes the first request, then writes.
    WriteHandOffRequest(writer, dir.path(), {"AppectList", "/second"});
    consumer.join();
    const auto second = TakeHandOffRequest(fs, dir.path());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->folder, "/second");
}

TEST_F(HandOffTest, RequestNotTakenInTimeIsReportedAndThePendingOneStays)
{
    WriteHandOffRequest(fs, dir.path(), {"AppectList", "/first"});
    // With only 100ms to wait and no consumer, the write gives up and throws.
    EXPECT_THROW(WriteHandOffRequest(fs, dir.path(), {"AppectList", "/second"}, 100ms), HandOffTimeout);
    // The pending request is left byte for byte as it was.
    EXPECT_EQ(TempDir::readFile(dir / "Temp.Lst"), "AppectList\r\n/first\r\n");
}

TEST_F(HandOffTest, BurstOfRequestsLosesNone)
{
    std::atomic<bool> done = false;
    std::vector<std::string> taken;
    std::thread consumer([&] {
        // Keeps going after `done` until the file is gone, so a request written just before `done`
        // was set is still taken.
        while (!done || fs.fileExists(dir / "Temp.Lst")) {
            if (const auto request = TakeHandOffRequest(fs, dir.path()))
                taken.push_back(request->folder);
            std::this_thread::sleep_for(5ms);
        }
    });
    std::vector<std::thread> senders;
    for (int i = 0; i < 20; ++i)
        senders.emplace_back([&, i] { WriteHandOffRequest(fs, dir.path(), {"AppectList", "/f" + std::to_string(i)}); });
    for (auto& sender : senders)
        sender.join();
    done = true;
    consumer.join();
    // Senders race in no fixed order, so both lists are sorted before comparing; equality means
    // every request was taken exactly once.
    std::sort(taken.begin(), taken.end());
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back("/f" + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(taken, expected);
}

TEST_F(HandOffTest, FailedRequestWriteIsAFileError)
{
    test::FaultyFileSystem faulty(fs);
    faulty.failWrite(1);
    EXPECT_THROW(WriteHandOffRequest(faulty, dir.path(), {"AppectList", "/x"}), platform::FileError);
    // A failed write leaves no Temp.Lst.
    EXPECT_FALSE(fs.fileExists(dir / "Temp.Lst"));
}

TEST_F(HandOffTest, ReloadSignalIsWrittenAndCleared)
{
    WriteReloadSignal(fs, dir.path());
    EXPECT_EQ(TempDir::readFile(dir / "ReLoad"), "Pradwyn\r\n");
    ClearReloadSignal(fs, dir.path());
    EXPECT_FALSE(fs.fileExists(dir / "ReLoad"));
    ClearReloadSignal(fs, dir.path());  // gone already: no error
}

TEST_F(HandOffTest, WatcherPostsForEachFileWhileItExists)
{
    std::mutex mutex;
    std::condition_variable postedMore;
    std::vector<int> posted;
    const auto count = [&](int message) { return std::count(posted.begin(), posted.end(), message); };
    // Waits for the posts themselves: a slow machine only makes this take longer.
    const auto waitUntilPosted = [&](int message, std::ptrdiff_t atLeast) {
        // count() reads `posted`, so the wait_for predicate runs under the same mutex the callback
        // locks; wait_for returns false if 10s pass first.
        std::unique_lock lock(mutex);
        return postedMore.wait_for(lock, 10s, [&] { return count(message) >= atLeast; });
    };
    // Each round looks for a request first, then for the signal.
    test::FaultyFileSystem seen(fs);
    seen.countLooksAt(TempLstPath(dir.path()));
    {
        // The block scope ends the watcher's life, so the checks after it run with the watcher
        // gone.
        SeeFile watcher(
            seen, dir.path(),
            [&](int message) {
                {
                    std::lock_guard lock(mutex);
                    posted.push_back(message);
                }
                postedMore.notify_all();
            },
            10ms);
        // The sixth look ends the fifth whole round.
        ASSERT_TRUE(seen.waitForLooks(6, 10s));
        {
            std::lock_guard lock(mutex);
            // Neither file exists yet, so neither message has been posted.
            EXPECT_EQ(count(WM_TEMPLST) + count(WM_RELOAD), 0) << "nothing to see, nothing posted";
        }

        WriteReloadSignal(fs, dir.path());
        // At least two posts show the signal is reported on every pass while ReLoad exists, not
        // only once.
        EXPECT_TRUE(waitUntilPosted(WM_RELOAD, 2)) << "posted again on every pass while the file exists";
        {
            std::lock_guard lock(mutex);
            // Temp.Lst does not exist yet.
            EXPECT_EQ(count(WM_TEMPLST), 0);
        }

        WriteHandOffRequest(fs, dir.path(), {"AppectList", "/x"});
        EXPECT_TRUE(waitUntilPosted(WM_TEMPLST, 1));
    }
    EXPECT_TRUE(fs.fileExists(dir / "Temp.Lst")) << "the watcher never opens or removes the files";
    // Read without the lock: the watcher is destroyed, so no callback can run.
    const auto after = posted.size();
    const int looksAfter = seen.looks();
    // Nothing can show that a gone thread stays silent: three of its periods, the shortest wait
    // that would catch a watcher left running.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(posted.size(), after) << "a destroyed watcher posts nothing more";
    EXPECT_EQ(seen.looks(), looksAfter) << "nor looks";
}

}  // namespace
}  // namespace cm::app
