#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace cm::platform {
class FileSystem;
}

namespace cm::app {

// Event numbers the watcher hands out.
inline constexpr int WM_TEMPLST = 0x0601;  ///< a hand-off request waits
inline constexpr int WM_RELOAD = 0x0602;  ///< the list file was changed by a command-line run

/// The watcher: every 100 ms it checks whether the hand-off request or the reload signal exists
/// and hands the matching event number to the callback (the windows post it to the main
/// window's queue). It never opens either file and touches nothing else. It runs until the
/// object is destroyed.
class SeeFile final {
public:
    using Post = std::function<void(int message)>;

    SeeFile(const platform::FileSystem& fs, std::string exeDir, Post post,
            std::chrono::milliseconds period = std::chrono::milliseconds(100));
    ~SeeFile();
    SeeFile(const SeeFile&) = delete;
    SeeFile& operator=(const SeeFile&) = delete;

private:
    void run(std::stop_token stop);

    const platform::FileSystem& m_fs;
    const std::string m_tempLst;
    const std::string m_reload;
    const Post m_post;
    const std::chrono::milliseconds m_period;
    std::jthread m_thread;  // last: starts once everything above is set
};

}  // namespace cm::app
