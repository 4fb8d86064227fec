// The system's font configuration, loaded ahead of the first text a window measures.
// Reading it (some dozens of configuration files and the font caches) would otherwise
// take that first measurement several milliseconds on the main thread; started while the
// program connects to the display, the load runs on a core that is idle then.
#pragma once

#include <thread>

namespace platform {

class FontPreload {
public:
    // Starts the load on a thread of its own, where the system has such a configuration.
    FontPreload();
    ~FontPreload() { Wait(); }
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

    // Waits for the load: what uses fonts afterwards finds it done.
    void Wait() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

}  // namespace platform
