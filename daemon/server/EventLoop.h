// The daemon's one serving thread waits here: an epoll set of descriptors, each with its
// handler, a stop descriptor that any thread or a signal handler may write, and timed work
// that the servers announce through their next due time.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "daemon/core/LoopWork.h"

namespace zeldaemon {

class EventLoop {
public:
    using Clock = LoopClock;
    using Handler = LoopHandler;
    using Timed = LoopTimed;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    bool Valid() const { return m_epollFd >= 0 && m_stopFd >= 0; }
    // The daemon's name, in front of what the loop and its servers write to stderr.
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& Name() const { return m_name; }
    // Writing 8 bytes to it ends Run() like Stop().
    int StopFd() const { return m_stopFd; }

    bool Watch(int fd, std::uint32_t events, Handler handler);
    void Rewatch(int fd, std::uint32_t events);
    // Before every close: a descriptor that another process still shares (a child between
    // fork and exec) would otherwise stay in the set under a number that may be reused.
    void Unwatch(int fd);
    void AddTimed(Timed* timed) { m_timed.push_back(timed); }
    void RemoveTimed(Timed* timed) { std::erase(m_timed, timed); }

    // Serves until Stop().
    void Run();
    void Stop();  // from any thread
    bool Stopping() const { return m_stop; }

private:
    int TimeoutMs() const;

    int m_epollFd = -1;
    int m_stopFd = -1;
    std::vector<Handler> m_handlers;  // by descriptor number
    std::vector<Timed*> m_timed;
    std::vector<Timed*> m_due;  // reused: a Tick may add or remove timed work
    std::string m_name = "zel-usb-driver";
    std::atomic<bool> m_stop{false};
};

}  // namespace zeldaemon
