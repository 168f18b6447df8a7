// The hand-off request a second start leaves: whatever lies in Temp.Lst is taken once, read as
// two lines without line-end bytes, and removed so that the next request can follow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "MemoryFileSystem.h"
#include "app/HandOff.h"

namespace {

using namespace cm;

// The two lines as the data files are read: byte 26 ends the text, LF ends a line and every
// CR is dropped. Written independently of the reader under test.
std::string expectedLine(std::string_view bytes, int index)
{
    bytes = bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()));
    for (int i = 0; i < index; ++i) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos)
            return {};
        bytes.remove_prefix(lf + 1);
    }
    std::string line;
    for (const char c : bytes.substr(0, std::min(bytes.find('\n'), bytes.size())))
        if (c != '\r')
            line += c;
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string exeDir = "/opt/cindermoor/";
    const std::string path = app::TempLstPath(exeDir);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::MemoryFileSystem fs;
    fs.folders = {"/opt", "/opt/cindermoor"};
    fs.files[path] = bytes;

    std::optional<app::HandOffRequest> request;
    try {
        request = app::TakeHandOffRequest(fs, exeDir);
    } catch (const platform::FileError&) {
        // Refusing a request is allowed; leaving it to block every later one is not.
        FUZZ_CHECK(!fs.fileExists(path));
        return 0;
    } catch (const std::exception& error) {
        fuzz::unexpectedException(error);
    }
    FUZZ_CHECK(request.has_value());
    FUZZ_CHECK(!fs.fileExists(path));
    FUZZ_CHECK(request->verb.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(request->folder.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(request->verb == expectedLine(bytes, 0));
    FUZZ_CHECK(request->folder == expectedLine(bytes, 1));

    // Taken once: a repeated event finds nothing.
    FUZZ_CHECK(!app::TakeHandOffRequest(fs, exeDir).has_value());
    return 0;
}
