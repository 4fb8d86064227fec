// A listening Unix socket of the daemon in the event loop: bound over a stale socket left
// by a crashed daemon, every pending connection accepted when it is ready, and a rest
// instead of a busy loop while the daemon is out of descriptors.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "daemon/server/EventLoop.h"

namespace zeldaemon {

class Listener : public EventLoop::Timed {
public:
    using Clock = EventLoop::Clock;
    // Gets each accepted connection (non-blocking, close-on-exec), already watched for
    // input with `onClientEvent` as its handler.
    using AcceptHandler = std::function<void(int fd)>;
    using ClientHandler = std::function<void(int fd, std::uint32_t events)>;

    Listener(EventLoop& loop, AcceptHandler onAccept, ClientHandler onClientEvent);
    ~Listener() override;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds `path` (mode 0600) as a socket of `type` and starts watching it.
    bool Listen(const std::string& path, int type, std::string* error);
    // Stops listening and removes the socket's path.
    void Close();

    std::optional<Clock::time_point> NextDue() const override { return m_pausedUntil; }
    void Tick(Clock::time_point now) override;

private:
    void AcceptAll();
    void Pause();

    EventLoop& m_loop;
    AcceptHandler m_onAccept;
    ClientHandler m_onClientEvent;
    std::string m_path;
    int m_fd = -1;
    // While the daemon is out of descriptors the socket is not watched, so that a pending
    // connection does not wake the loop again and again; set: when to retry.
    std::optional<Clock::time_point> m_pausedUntil;
};

}  // namespace zeldaemon
