// The search for locked folders over a tree of 100,000 folders (100 of them locked by renaming,
// 100 disguised in place), beside the baseline every tree walk pays at least: nftw over the same
// tree, not following links and staying on its file system, with a stat of every entry.
// Run: build/bench/rescue_bench

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "app/Rescue.h"
#include "platform/FolderWalker.h"
#include "platform/linux/LinuxFileSystem.h"

namespace {

using namespace cm;

// 10 x 100 x 100 folders below the root.
constexpr int kTop = 10;
constexpr int kMiddle = 100;
constexpr int kLeaves = 100;

// Stores the mode 755 under platform::kModeAttribute, then clears every permission bit so the
// owner can no longer list or enter the folder. The attribute goes on first, while the folder's
// permission bits still allow it.
void makeLocked(const std::string& path)
{
    std::filesystem::create_directory(path);
    ::setxattr(path.c_str(), platform::kModeAttribute, "755", 3, 0);
    ::chmod(path.c_str(), 0);
}

struct Tree {
    Tree()
    {
        char pattern[] = "/tmp/cindermoor-rescue-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        for (int top = 0; top < kTop; ++top) {
            const std::string a = root + "/t" + std::to_string(top);
            std::filesystem::create_directory(a);
            for (int middle = 0; middle < kMiddle; ++middle) {
                const std::string b = a + "/m" + std::to_string(middle);
                std::filesystem::create_directory(b);
                for (int leaf = 0; leaf < kLeaves; ++leaf) {
                    const std::string c = b + "/leaf" + std::to_string(leaf);
                    // In each of the ten top folders, one middle folder in ten gets both kinds:
                    // leaf0.. locked under its renamed name and leaf1 locked in place. That makes
                    // 100 of each, 200 in all.
                    if (leaf == 0 && middle % 10 == 0)
                        makeLocked(c + "..");
                    else if (leaf == 1 && middle % 10 == 0)
                        makeLocked(c);
                    else
                        std::filesystem::create_directory(c);
                }
            }
        }
    }
    ~Tree()
    {
        // Each locked folder has mode 0, which would keep remove_all from listing it, so owner
        // rights are added back on every directory first. The error_code overloads keep the
        // destructor from throwing.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_directory(ec) && !entry.is_symlink(ec))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }

    std::string root;
    std::error_code ec;
};

// Built on the first call and kept until exit, so both benchmarks walk the same tree and neither
// times its creation.
Tree& tree()
{
    static Tree t;
    return t;
}

void BM_FindLockedFolders(benchmark::State& state)
{
    const std::string& root = tree().root;
    platform::LinuxFileSystem fs;
    const auto walker = platform::createFolderWalker();
    const std::atomic<bool> never{false};
    std::uint64_t seen = 0;
    for (auto _ : state) {
        const app::RescueScan scan = app::FindLockedFolders(*walker, fs, root, never);
        // 2 * 10 * 100 / 10 = 200: the 100 renamed folders plus the 100 locked in place.
        if (scan.found.size() != 2 * kTop * kMiddle / 10)
            state.SkipWithError("the search did not find every locked folder");
        seen = scan.foldersSeen;
    }
    state.counters["folders"] = static_cast<double>(seen);
}

std::atomic<long> g_walked{0};

int countEntry(const char*, const struct stat* info, int type, FTW*)
{
    // Folders that could not be read (FTW_DNR, here the 200 locked ones) count too, so the total
    // matches the folders the search sees.
    if (type == FTW_D || type == FTW_DNR)
        g_walked.fetch_add(1, std::memory_order_relaxed);
    benchmark::DoNotOptimize(info);
    return 0;
}

void BM_BareNftw(benchmark::State& state)
{
    const std::string& root = tree().root;
    for (auto _ : state) {
        // Reset on each run so the counter reports one walk, not a sum; 64 is the most descriptors
        // nftw keeps open at once.
        g_walked = 0;
        ::nftw(root.c_str(), countEntry, 64, FTW_PHYS | FTW_MOUNT);
    }
    state.counters["folders"] = static_cast<double>(g_walked.load());
}

}  // namespace

BENCHMARK(BM_FindLockedFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareNftw)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
