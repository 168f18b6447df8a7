// The options file: any bytes load (short files read as empty lines), and the loaded record
// survives a save and a second load unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "MemoryFileSystem.h"
#include "store/DataPaths.h"
#include "store/LineScrambler.h"
#include "store/Options.h"
#include "store/StoreContext.h"

namespace {

using namespace cm;

class SilentNotifier final : public store::UserNotifier {
public:
    void showMessage(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string exeDir = "/opt/cindermoor/";
    const std::string file = store::OptionsFilePath(exeDir);

    fuzz::MemoryFileSystem fs;
    fs.folders = {"/opt", "/opt/cindermoor", "/opt/cindermoor/Image"};
    fs.createDirectory(store::DataDirectory(exeDir));
    fs.files[file] = std::string(reinterpret_cast<const char*>(data), size);
    SilentNotifier notifier;
    const store::StoreContext ctx{fs, notifier};

    store::Options options;
    try {
        store::LoadOptions(ctx, options, file);
    } catch (const platform::FileError&) {
        return 0;
    } catch (const std::exception& error) {
        fuzz::unexpectedException(error);
    }
    FUZZ_CHECK(!options.showType);
    FUZZ_CHECK(options.lockKind.size() <= store::kMaxStoredText);
    FUZZ_CHECK(options.disguiseName.size() <= store::kMaxStoredText);

    try {
        store::SaveOptions(ctx, options, file);
        const std::string saved = fs.files.at(file);
        store::Options again;
        store::LoadOptions(ctx, again, file);
        FUZZ_CHECK(again == options);
        FUZZ_CHECK(!again.showType);
        store::SaveOptions(ctx, again, file);
        FUZZ_CHECK(fs.files.at(file) == saved);
    } catch (const std::exception& error) {
        fuzz::unexpectedException(error);
    }
    return 0;
}
