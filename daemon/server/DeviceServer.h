// Serves the control device object: a SOCK_SEQPACKET socket on which every request and
// every reply is one message, answered from the core as soon as it arrives, with the
// eventfd that may travel with a request, the late answers that a delay injects, and
// the answers a backend gives later.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "daemon/server/CoreHost.h"
#include "daemon/server/EventLoop.h"
#include "daemon/server/Listener.h"

namespace zeldaemon {

class DeviceServer : public EventLoop::Timed {
public:
    using Clock = EventLoop::Clock;

    DeviceServer(EventLoop& loop, CoreHost& host);
    ~DeviceServer() override;  // closes every connection and the socket
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    bool Listen(const std::string& path, std::string* error);

    // When the last request arrived: control commands yield to a client that is busy.
    Clock::time_point LastRequest() const { return m_lastRequest; }
    // Whether a request is already there to be served: one waits unread in a connection,
    // or a reply is held for its save and the connection's next request comes once sent.
    // A request that a backend answers later does not count: it may take long, and the
    // serving thread has nothing to do for it.
    bool RequestWaiting() const;

    // Sends the replies that waited for a save that has now been tried.
    void OnSaved();
    // Sends (or holds for their save) the answers the backend finished later.
    void OnLateReplies();

    // The next delayed answer.
    std::optional<Clock::time_point> NextDue() const override;
    void Tick(Clock::time_point now) override;

private:
    struct DelayedReply {
        Clock::time_point due;
        int fd;
        ConnectionId connection;
        std::vector<std::uint8_t> message;
    };

    struct Client {
        ConnectionId connection;
        // A reply that waits for its change to be saved; the connection's next request
        // is not read meanwhile, so replies keep their order.
        std::uint64_t heldFor = 0;
        std::vector<std::uint8_t> held;
        // A request the backend answers later: likewise, nothing more is read until then.
        std::uint64_t pendingTicket = 0;
        std::uint32_t pendingSequence = 0;
        std::uint32_t pendingDelayMs = 0;
    };

    void Accept(int fd);
    void OnEvent(int fd, std::uint32_t events);
    void Serve(int fd, Client& client);
    // Sends a finished reply, or holds it until `revision` is saved.
    void Reply(int fd, Client& client, std::uint64_t revision, std::uint32_t delayMs,
               std::size_t length);
    void Send(int fd, const std::uint8_t* message, std::size_t size);
    void Close(int fd);

    EventLoop& m_loop;
    CoreHost& m_host;
    Listener m_listener;
    std::map<int, Client> m_clients;
    std::vector<DelayedReply> m_delayed;
    Clock::time_point m_lastRequest;
    // Made once: a request is received into one and its reply built in the other.
    std::vector<std::uint8_t> m_receiveBuffer;
    std::vector<std::uint8_t> m_replyBuffer;
};

}  // namespace zeldaemon
