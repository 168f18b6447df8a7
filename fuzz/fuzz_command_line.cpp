// The command line: arguments (split at NUL bytes) of any content give a consistent reading.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "app/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using cm::app::CommandLine;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> argv;
    if (!bytes.empty()) {
        std::size_t start = 0;
        while (true) {
            const std::size_t nul = bytes.find('\0', start);
            argv.emplace_back(
                bytes.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
            if (nul == std::string_view::npos)
                break;
            start = nul + 1;
        }
    }

    const CommandLine line = CommandLine::parse(argv);

    FUZZ_CHECK(std::find(line.arguments.begin(), line.arguments.end(), "-nosplash") == line.arguments.end());
    // The switch is taken out and nothing else: the other arguments keep their order.
    std::vector<std::string> kept;
    std::copy_if(argv.begin(), argv.end(), std::back_inserter(kept),
                 [](const std::string& a) { return a != "-nosplash"; });
    FUZZ_CHECK(line.arguments == kept);
    FUZZ_CHECK(line.noSplash == (kept.size() != argv.size()));

    FUZZ_CHECK(line.argument(0).empty());
    FUZZ_CHECK(line.argument(line.arguments.size() + 1).empty());
    for (std::size_t n = 1; n <= line.arguments.size(); ++n)
        FUZZ_CHECK(line.argument(n) == line.arguments[n - 1]);

    if (line.isUninstall())
        FUZZ_CHECK(line.argument(1) == "Uninstall");
    FUZZ_CHECK(!(line.isAddRequest() && line.isCommandLineMode()));
    // Two or more arguments are either an add request or one command-line lock or unlock.
    FUZZ_CHECK((line.arguments.size() >= 2) == (line.isAddRequest() || line.isCommandLineMode()));
    if (line.isLockOrUnlock())
        FUZZ_CHECK(line.isCommandLineMode());
    return 0;
}
