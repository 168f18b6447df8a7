#include "app/HandOff.h"

#include <thread>

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/TextLines.h"

namespace cm::app {

namespace {

constexpr std::uint64_t kMaxRequestBytes = 64 * 1024;
constexpr std::chrono::milliseconds kPollInterval{20};

}  // namespace

std::string TempLstPath(const std::string& exeDir)
{
    return exeDir + "Temp.Lst";
}

std::string ReLoadPath(const std::string& exeDir)
{
    return exeDir + "ReLoad";
}

void WriteHandOffRequest(platform::FileSystem& fs, const std::string& exeDir, const HandOffRequest& request,
                         std::chrono::milliseconds patience)
{
    platform::TextLineWriter writer;
    writer.writeLine(request.verb);
    writer.writeLine(request.folder);
    const std::string path = TempLstPath(exeDir);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!fs.writeFileIfAbsent(path, writer.bytes())) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw HandOffTimeout("The running Cindermoor has not taken the previous request yet (it may be"
                                 " waiting for its password). Please try again after logging in.");
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::optional<HandOffRequest> TakeHandOffRequest(platform::FileSystem& fs, const std::string& exeDir)
{
    const std::string path = TempLstPath(exeDir);
    if (!fs.fileExists(path))
        return std::nullopt;
    std::string bytes;
    try {
        bytes = fs.readFile(path, kMaxRequestBytes);
    } catch (const platform::FileError&) {
        // Left in place, an unreadable or oversized request would block every later one.
        fs.deleteFile(path);
        throw;
    }
    fs.deleteFile(path);
    platform::TextLineReader reader(bytes);
    HandOffRequest request;
    request.verb = reader.readLine();
    request.folder = reader.readLine();
    return request;
}

void WriteReloadSignal(platform::FileSystem& fs, const std::string& exeDir)
{
    fs.writeFileAtomic(ReLoadPath(exeDir), "Pradwyn\r\n");
}

void ClearReloadSignal(platform::FileSystem& fs, const std::string& exeDir)
{
    fs.deleteFile(ReLoadPath(exeDir));
}

}  // namespace cm::app
