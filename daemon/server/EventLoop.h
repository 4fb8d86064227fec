// The daemon's one serving thread waits here: an epoll set of descriptors, each with its
// handler, a stop descriptor that any thread or a signal handler may write, and timed work
// that the servers announce through their next due time.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

    // A descriptor is watched once at a time; false when epoll refuses it.
    bool Watch(int fd, std::uint32_t events, Handler handler);
    void Rewatch(int fd, std::uint32_t events);
    // Before every close: a descriptor that another process still shares (a child between
    // fork and exec) would otherwise stay in the set under a number that may be reused.
    // Its handler is not called again, even for events of the batch being dispatched, and
    // a new watch of the same number gets only its own events.
    void Unwatch(int fd);
    void AddTimed(Timed* timed) { m_timed.push_back(timed); }
    void RemoveTimed(Timed* timed) { std::erase(m_timed, timed); }

    // Serves until Stop().
    void Run();
    void Stop();  // from any thread
    bool Stopping() const { return m_stop; }

private:
    // One watch: epoll's events point at it, not at the number, so that events that were
    // read for a watch since removed never reach a later watch of the same number.
    struct Source {
        int fd = -1;
        Handler handler;
        bool removed = false;
    };

    using Sources = std::unordered_map<int, std::unique_ptr<Source>>;

    int TimeoutMs() const;
    void Dispatch(Source& source, std::uint32_t events);
    void Retire(Sources::iterator found);

    int m_epollFd = -1;
    int m_stopFd = -1;
    Sources m_sources;  // the watched, by number
    // Removed while a batch of events is dispatched: kept until the batch ends, since
    // events of that batch may still point at them.
    std::vector<std::unique_ptr<Source>> m_destroyed;
    std::vector<Timed*> m_timed;
    std::vector<Timed*> m_due;  // reused: a Tick may add or remove timed work
    std::string m_name = "zel-usb-driver";
    std::atomic<bool> m_stop{false};
};

}  // namespace zeldaemon
