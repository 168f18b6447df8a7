// Store benchmarks, each beside the baseline it is held to:
//   load / save a 100,000-row list   within 3x of one plain buffered read / write of the same bytes
//   duplicate check of 10,000 adds   within 2x of inserting the same keys into a hash set
//   lock + unlock of 10,000 folders  within 1.5x of 20,000 bare no-replace renames
// A second pair of baselines reads / writes the same file line by line through a buffered stream,
// which is what any text-file reader pays at least.
// Run: build/bench/store_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>
#include <unordered_set>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <stdio.h>

#include "platform/linux/LinuxFileSystem.h"
#include "store/DataPaths.h"
#include "store/DirListFile.h"
#include "store/Locker.h"
#include "store/StoreContext.h"

namespace {

using namespace cm;

constexpr std::size_t kRows = 100'000;
constexpr std::size_t kAdds = 10'000;

// Drops every message, so nothing the store reports stops or slows a run.
class SilentNotifier final : public store::UserNotifier {
public:
    void showMessage(const std::string&) override {}
};

// Spreads the rows over 997 parent folders while the final number keeps every path distinct: i =
// 1000 gives client-3/folder-1000. Called with kRows + i, it gives paths no base row has.
std::string pathFor(std::size_t i)
{
    return "/home/ann/projects/client-" + std::to_string(i % 997) + "/folder-" + std::to_string(i);
}

// Rows with i % 3 == 2 take kStateTypeB and Fonts, the others Decrypted and an empty second field;
// room for kAdds more rows is reserved up front.
store::DirList makeList(std::size_t rows)
{
    store::DirList list;
    list.reserve(rows + kAdds);
    for (std::size_t i = 0; i < rows; ++i)
        list.append(
            store::DirEntry(pathFor(i), i % 3,
                            {i % 3 == 2 ? std::string(store::kStateTypeB) : "Decrypted", i % 3 == 2 ? "Fonts" : ""}));
    return list;
}

struct Workspace {
    Workspace()
    {
        char pattern[] = "/tmp/cindermoor-bench-XXXXXX";
        // Every file of a run lives under a fresh folder from mkdtemp, which the destructor
        // removes again.
        exeDir = std::string(mkdtemp(pattern)) + "/";
        std::filesystem::create_directories(exeDir + "Image/Sub..");
        file = store::ItemFilePath(exeDir);
        plainFile = exeDir + "plain.bin";
        // The list is saved once and its bytes read back. Their count is what every benchmark
        // reports as processed, and the plain baselines read and write exactly these bytes. A
        // short read aborts rather than leave the baselines a partial copy.
        store::SaveDirList(ctx, makeList(kRows), file);
        std::FILE* in = std::fopen(file.c_str(), "rb");
        bytes.resize(std::filesystem::file_size(file));
        if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
            std::abort();
        std::fclose(in);
    }
    ~Workspace() { std::filesystem::remove_all(exeDir); }

    platform::LinuxFileSystem fs;
    SilentNotifier notifier;
    // Declared after fs and notifier, since members are built in declaration order and the context
    // is built from both.
    store::StoreContext ctx{fs, notifier};
    std::string exeDir, file, plainFile, bytes;
};

// Built on first use by whichever benchmark runs first, outside its timed loop, and shared by all
// the others after that.
Workspace& workspace()
{
    static Workspace w;
    return w;
}

void BM_LoadDirList(benchmark::State& state)
{
    auto& w = workspace();
    for (auto _ : state) {
        // A new list on each run, so every load allocates all its rows and its index from nothing;
        // compare BM_ReloadDirList.
        store::DirList list;
        store::LoadDirList(w.ctx, list, w.file, store::kSubItemCount);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.bytes.size()));

    // What a loaded list keeps on the heap, per row (rows, paths, index).
    const std::size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    {
        store::DirList list;
        store::LoadDirList(w.ctx, list, w.file, store::kSubItemCount);
        // uordblks counts bytes in allocated heap chunks and hblkhd bytes in mmapped blocks. Their
        // growth across one untimed load, divided by the rows, gives the per-row figure.
        const std::size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
        state.counters["heap_bytes_per_row"] = static_cast<double>(after - before) / static_cast<double>(list.size());
    }
}

// The running program loads again into the list it holds (a hand-off asks it to reload): the
// rows and the index keep their room.
void BM_ReloadDirList(benchmark::State& state)
{
    auto& w = workspace();
    // Held outside the loop, so from the second run on each load reuses the room the previous one
    // left.
    store::DirList list;
    for (auto _ : state) {
        store::LoadDirList(w.ctx, list, w.file, store::kSubItemCount);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.bytes.size()));
}

// The first load of a program that has just started: every page of its memory is new, and the
// kernel must supply each. Timed inside a fresh process per run, beside a plain read made the
// same way.
int runOnce(const char* what, const char* file)
{
    // The clock starts before the file system and context are built, so their cost is in the
    // figure. The row or byte count printed lets the parent tell a load that did nothing.
    const auto start = std::chrono::steady_clock::now();
    std::size_t size = 0;
    if (std::string_view(what) == "load") {
        platform::LinuxFileSystem fs;
        SilentNotifier notifier;
        store::StoreContext ctx{fs, notifier};
        store::DirList list;
        store::LoadDirList(ctx, list, file, store::kSubItemCount);
        size = list.size();
    } else {
        std::FILE* in = std::fopen(file, "rb");
        std::string buffer(std::filesystem::file_size(file), '\0');
        size = std::fread(buffer.data(), 1, buffer.size(), in);
        std::fclose(in);
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%lld %zu\n", static_cast<long long>(ns.count()), size);
    return 0;
}

void timeInFreshProcess(benchmark::State& state, const char* what)
{
    auto& w = workspace();
    // Runs this same executable again with --once, which main routes to runOnce before the
    // benchmark library sees the arguments.
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --once " + what + " " + w.file;
    for (auto _ : state) {
        std::FILE* child = popen(command.c_str(), "r");
        long long ns = 0;
        std::size_t size = 0;
        // No pipe, an unparsed line, a nonzero exit or a zero count each end the benchmark with an
        // error.
        if (!child || std::fscanf(child, "%lld %zu", &ns, &size) != 2 || pclose(child) != 0 || size == 0) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        // Only the time measured inside the child counts, through manual time, and not the cost of
        // starting the process.
        state.SetIterationTime(static_cast<double>(ns) / 1e9);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.bytes.size()));
}

void BM_FirstLoadInFreshProcess(benchmark::State& state)
{
    timeInFreshProcess(state, "load");
}

void BM_FirstPlainReadInFreshProcess(benchmark::State& state)
{
    timeInFreshProcess(state, "read");
}

void BM_PlainRead(benchmark::State& state)
{
    auto& w = workspace();
    std::string buffer;
    for (auto _ : state) {
        std::FILE* in = std::fopen(w.file.c_str(), "rb");
        // Resizing to the same size after the first run allocates nothing, so the loop times only
        // the open, read and close.
        buffer.resize(w.bytes.size());
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), in));
        std::fclose(in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.bytes.size()));
}

void BM_PlainReadLines(benchmark::State& state)
{
    auto& w = workspace();
    for (auto _ : state) {
        std::ifstream in(w.file, std::ios::binary);
        std::string line;
        std::size_t lines = 0;
        while (std::getline(in, line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.bytes.size()));
}

void BM_SaveDirList(benchmark::State& state)
{
    auto& w = workspace();
    // Built once and untimed. Each save writes the same rows the workspace file was made from, so
    // later loads still read the same bytes.
    const store::DirList list = makeList(kRows);
    for (auto _ : state)
        store::SaveDirList(w.ctx, list, w.file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.bytes.size()));
}

void BM_PlainWrite(benchmark::State& state)
{
    auto& w = workspace();
    for (auto _ : state) {
        // A separate file, so this baseline never overwrites the store's file that the load
        // benchmarks read.
        std::FILE* out = std::fopen(w.plainFile.c_str(), "wb");
        benchmark::DoNotOptimize(std::fwrite(w.bytes.data(), 1, w.bytes.size(), out));
        std::fclose(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.bytes.size()));
}

void BM_PlainWriteLines(benchmark::State& state)
{
    auto& w = workspace();
    std::vector<std::string_view> lines;
    // Each view keeps its newline, so writing the views in order reproduces the file byte for
    // byte.
    for (std::size_t start = 0; start < w.bytes.size();) {
        const std::size_t end = w.bytes.find('\n', start) + 1;
        lines.emplace_back(w.bytes.data() + start, end - start);
        start = end;
    }
    for (auto _ : state) {
        std::FILE* out = std::fopen(w.plainFile.c_str(), "wb");
        for (const std::string_view line : lines)
            std::fwrite(line.data(), 1, line.size(), out);
        std::fclose(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.bytes.size()));
}

void BM_AddWithDuplicateCheck(benchmark::State& state)
{
    const store::DirList base = makeList(kRows);
    std::vector<std::string> adds;
    for (std::size_t i = 0; i < kAdds; ++i)
        adds.push_back(pathFor(kRows + i));
    for (auto _ : state) {
        // With timing paused, the copy and the index build are left out; only the lookups and
        // appends are measured.
        state.PauseTiming();
        store::DirList list = base;
        list.findPath("");  // the index is built by the load, before any add
        state.ResumeTiming();
        // Every added path is new, so all 10,000 pass the check and the list grows from 100,000 to
        // 110,000 rows on each run.
        for (const std::string& path : adds)
            if (!list.findPath(path))
                list.append(store::DirEntry(path, store::kImageOpen, {"Decrypted", ""}));
        benchmark::DoNotOptimize(list.size());
    }
}

void BM_HashSetInsert(benchmark::State& state)
{
    std::unordered_set<std::string> base;
    for (std::size_t i = 0; i < kRows; ++i)
        base.insert(pathFor(i));
    std::vector<std::string> adds;
    for (std::size_t i = 0; i < kAdds; ++i)
        adds.push_back(pathFor(kRows + i));
    for (auto _ : state) {
        state.PauseTiming();
        // The copy is again untimed; each run inserts the 10,000 new keys into a set of 100,000.
        std::unordered_set<std::string> set = base;
        state.ResumeTiming();
        for (const std::string& path : adds)
            set.insert(path);
        benchmark::DoNotOptimize(set.size());
    }
}

constexpr std::size_t kFolders = 10'000;

// 10,000 empty folders under a fresh temporary folder. Each benchmark makes its own set, so it
// starts with none locked, and removes it on leaving.
struct FolderSet {
    FolderSet()
    {
        char pattern[] = "/tmp/cindermoor-bench-folders-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        for (std::size_t i = 0; i < kFolders; ++i) {
            paths.push_back(root + "folder-" + std::to_string(i));
            std::filesystem::create_directory(paths.back());
        }
    }
    ~FolderSet() { std::filesystem::remove_all(root); }
    std::string root;
    std::vector<std::string> paths;
};

void BM_LockUnlockFolders(benchmark::State& state)
{
    FolderSet folders;
    auto& w = workspace();
    store::DirList list;
    for (const std::string& path : folders.paths)
        list.append(store::DirEntry(path, store::kImageOpen, {"Decrypted", ""}));
    const std::vector<std::size_t> rows = store::Rows::all().resolve(list);
    for (auto _ : state) {
        store::LockDirs(w.ctx, list, rows, false);  // the in-use check included, once per batch
        store::UnlockDirs(w.ctx, list, rows, false);
    }
    // After the last unlock, the first row must be back in the Decrypted state, or the timings
    // measured something else.
    if (list[0].stateWord() != store::kStateDecrypted)
        state.SkipWithError("a folder did not come back");
}

void BM_BareRenames(benchmark::State& state)
{
    FolderSet folders;
    for (auto _ : state) {
        // Two no-replace renames per folder, away and back, make 20,000 per run. The target name
        // ends in two dots, and its trailing separator requires the source to be a folder.
        for (const std::string& path : folders.paths)
            renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, (path + "../").c_str(), RENAME_NOREPLACE);
        for (const std::string& path : folders.paths)
            renameat2(AT_FDCWD, (path + "../").c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    }
}

// The system calls a lock that keeps others out cannot do without, bare: rename, keep the mode,
// clear it; then open to the owner, read the kept mode, set it, drop the mark, rename back.
void BM_BareRenamesWithAccess(benchmark::State& state)
{
    FolderSet folders;
    char kept[16];
    for (auto _ : state) {
        for (const std::string& path : folders.paths) {
            const std::string locked = path + "../";
            renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, locked.c_str(), RENAME_NOREPLACE);
            // XATTR_CREATE fails if the attribute is already there instead of replacing it.
            setxattr(locked.c_str(), "user.cindermoor.mode", "755", 3, XATTR_CREATE);
            chmod(locked.c_str(), 0);
        }
        for (const std::string& path : folders.paths) {
            const std::string locked = path + "../";
            // Access to user extended attributes follows the permission bits, so the owner needs
            // access back before the kept mode can be read or removed.
            chmod(locked.c_str(), 0700);
            getxattr(locked.c_str(), "user.cindermoor.mode", kept, sizeof kept);
            chmod(locked.c_str(), 0755);
            removexattr(locked.c_str(), "user.cindermoor.mode");
            renameat2(AT_FDCWD, locked.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        }
    }
}

BENCHMARK(BM_LoadDirList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadDirList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDirList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddWithDuplicateCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashSetInsert)->Unit(benchmark::kMillisecond);
// A fixed five runs, since each run renames every folder on disk twice.
BENCHMARK(BM_LockUnlockFolders)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareRenames)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareRenamesWithAccess)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Twenty-one runs, each in a new process whose own timing is reported through manual time.
BENCHMARK(BM_FirstLoadInFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);
BENCHMARK(BM_FirstPlainReadInFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

int main(int argc, char** argv)
{
    // --once is handled before Initialize, so the benchmark library neither parses nor rejects the
    // child's arguments.
    if (argc == 4 && std::string_view(argv[1]) == "--once")
        return runOnce(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
