#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace cm::platform {
class FileSystem;
}

namespace cm::app {

/// The request a second start leaves for the running instance, and the reload signal of a
/// command-line lock or unlock. Both lie in the executable folder, unscrambled.
std::string TempLstPath(const std::string& exeDir);
std::string ReLoadPath(const std::string& exeDir);

struct HandOffRequest {
    std::string verb;  ///< line 1, always `AppectList` when written by the tool
    std::string folder;  ///< line 2, as the second start received it
};

/// How long a second start waits for the running instance to take a pending request.
inline constexpr std::chrono::milliseconds kHandOffPatience{10'000};

/// Thrown when a pending request was not taken in time: the new request is not written, so
/// that the pending one is not lost, and the user is told.
class HandOffTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Leaves a request for the running instance. The file appears whole (written under a temporary
/// name, then renamed) and never replaces a pending request: it waits, polling, until the running
/// instance has taken that one, at most `patience`. Throws FileError or HandOffTimeout.
void WriteHandOffRequest(platform::FileSystem& fs, const std::string& exeDir, const HandOffRequest& request,
                         std::chrono::milliseconds patience = kHandOffPatience);

/// Takes the pending request: reads it, deletes the file and returns it; nothing when there is
/// no request. A short or empty file gives empty lines (and is deleted all the same); a file
/// that cannot be read (or is too large to be a request) is deleted and FileError thrown.
std::optional<HandOffRequest> TakeHandOffRequest(platform::FileSystem& fs, const std::string& exeDir);

/// Tells a running instance to reload the list ("Pradwyn", whole or not at all).
void WriteReloadSignal(platform::FileSystem& fs, const std::string& exeDir);

/// Removes the reload signal; no error when it is gone already.
void ClearReloadSignal(platform::FileSystem& fs, const std::string& exeDir);

}  // namespace cm::app
