#pragma once

#include <thread>

namespace cm::platform {

/// Loads the system's font configuration on a thread of its own while the program connects to
/// the display: the first window with text would otherwise wait for it (about 4 ms here, a sixth
/// of what a bare window takes to show). Waited for before the first window is built.
class FontWarmUp final {
public:
    FontWarmUp();
    ~FontWarmUp() { wait(); }
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

}  // namespace cm::platform
