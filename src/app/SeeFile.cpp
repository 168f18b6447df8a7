#include "app/SeeFile.h"

#include <condition_variable>
#include <mutex>

#include "app/HandOff.h"
#include "platform/FileSystem.h"

namespace cm::app {

SeeFile::SeeFile(const platform::FileSystem& fs, std::string exeDir, Post post, std::chrono::milliseconds period)
    : m_fs(fs)
    , m_tempLst(TempLstPath(exeDir))
    , m_reload(ReLoadPath(exeDir))
    , m_post(std::move(post))
    , m_period(period)
    , m_thread([this](std::stop_token stop) { run(std::move(stop)); })
{
}

SeeFile::~SeeFile() = default;  // the jthread asks the loop to stop and joins it

void SeeFile::run(std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        if (m_fs.fileExists(m_tempLst))
            m_post(WM_TEMPLST);
        if (m_fs.fileExists(m_reload))
            m_post(WM_RELOAD);
        // Sleeps the period, but wakes at once when the watcher is being destroyed.
        wake.wait_for(lock, stop, m_period, [] { return false; });
    }
}

}  // namespace cm::app
