// The protected-folder list file: any bytes either load or are refused cleanly, and whatever
// loads survives a save and a second load unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "MemoryFileSystem.h"
#include "store/DataPaths.h"
#include "store/DirList.h"
#include "store/DirListFile.h"
#include "store/LineScrambler.h"
#include "store/StoreContext.h"

namespace {

using namespace cm;

class SilentNotifier final : public store::UserNotifier {
public:
    void showMessage(const std::string&) override {}
};

void checkRowTexts(const store::DirList& list)
{
    for (const store::DirEntry& row : list) {
        FUZZ_CHECK(row.path().size() <= store::kMaxStoredText);
        FUZZ_CHECK(row.subItemCount() == static_cast<std::size_t>(store::kSubItemCount));
        for (std::size_t i = 0; i < row.subItemCount(); ++i)
            FUZZ_CHECK(row.subItem(i).size() <= store::kMaxStoredText);
    }
}

bool sameRows(const store::DirList& a, const store::DirList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].path() != b[i].path() || a[i].imageIndex != b[i].imageIndex
            || a[i].subItemCount() != b[i].subItemCount())
            return false;
        for (std::size_t t = 0; t < a[i].subItemCount(); ++t)
            if (a[i].subItem(t) != b[i].subItem(t))
                return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string exeDir = "/opt/cindermoor/";
    const std::string file = store::ItemFilePath(exeDir);
    const std::string original(reinterpret_cast<const char*>(data), size);

    fuzz::MemoryFileSystem fs;
    fs.folders = {"/opt", "/opt/cindermoor", "/opt/cindermoor/Image"};
    fs.createDirectory(store::DataDirectory(exeDir));
    fs.files[file] = original;
    SilentNotifier notifier;
    const store::StoreContext ctx{fs, notifier};

    store::DirList list;
    try {
        store::LoadDirList(ctx, list, file, store::kSubItemCount);
    } catch (const store::ListLoadError& error) {
        // The rows before the damage stay, and the damaged file must never be saved over.
        checkRowTexts(list);
        FUZZ_CHECK(list.loadFailure().has_value());
        FUZZ_CHECK(list.loadFailure()->file == file);
        FUZZ_CHECK(error.line() >= 1);
        bool refused = false;
        try {
            store::SaveDirList(ctx, list, file);
        } catch (const store::StoreError&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
        FUZZ_CHECK(fs.files.at(file) == original);
        return 0;
    } catch (const platform::FileError&) {
        return 0;
    } catch (const std::exception& error) {
        fuzz::unexpectedException(error);
    }

    checkRowTexts(list);
    FUZZ_CHECK(!list.loadFailure().has_value());

    // Whatever was read can be written and read back as it was.
    try {
        store::SaveDirList(ctx, list, file);
        const std::string saved = fs.files.at(file);
        store::DirList again;
        store::LoadDirList(ctx, again, file, store::kSubItemCount);
        FUZZ_CHECK(sameRows(list, again));
        // A second save of the reloaded list writes the very same bytes.
        store::SaveDirList(ctx, again, file);
        FUZZ_CHECK(fs.files.at(file) == saved);
        // Loaded rows refer to bytes their list holds; a copy must not.
        const store::DirList copy = list;
        list.clear();
        FUZZ_CHECK(sameRows(copy, again));
    } catch (const std::exception& error) {
        fuzz::unexpectedException(error);
    }
    return 0;
}
