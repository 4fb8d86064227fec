// The protocol host every driver daemon shares, without sockets: it checks each request
// against the contract's sizes, keeps one notification queue per connection, signals
// registered events, injects faults, logs every request and hands the rest to its
// backend, which may answer at once or later. Not thread-safe: the server serialises calls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "daemon/core/DriverBackend.h"
#include "daemon/core/RequestLog.h"

namespace zeldaemon {

// The answer to one request whose output went straight into the caller's buffer:
// `outLength` bytes of it (0 on failure); the server sends it `delayMs` late when a delay
// was injected. `pending`: the backend answers later, through the late-reply handler,
// under `ticket`.
struct ReplyInfo {
    std::uint32_t status = 0;
    std::uint32_t outLength = 0;
    std::uint32_t delayMs = 0;
    bool pending = false;
    std::uint64_t ticket = 0;
};

// A reply that a backend finished after its request was answered as pending.
struct LateReply {
    ConnectionId connection = 0;
    std::uint64_t ticket = 0;
    ReplyInfo reply;
    std::vector<std::uint8_t> out;
};

constexpr std::size_t kMaxLogEntries = 100000;
// A client that never reads its notifications must not make the driver grow without
// bound; the oldest records are dropped first.
constexpr std::size_t kMaxQueuedNotifications = 4096;

class DriverCore : public BackendSink {
public:
    // `logCapacity`: how many requests the log keeps (reserved up front).
    explicit DriverCore(std::unique_ptr<DriverBackend> backend,
                        std::size_t logCapacity = kMaxLogEntries);
    ~DriverCore() override;
    DriverCore(const DriverCore&) = delete;
    DriverCore& operator=(const DriverCore&) = delete;

    DriverBackend& Backend() { return *m_backend; }
    const DriverBackend& Backend() const { return *m_backend; }

    ConnectionId OpenConnection();
    // Drops the connection's queue and closes its registered event.
    void CloseConnection(ConnectionId connection);

    // Answers one request, writing the output into `out` (room for `outSize` bytes; bytes
    // past `outLength` are left as they were); allocates nothing on the way to the
    // simulation's answers. `eventFd` is a descriptor that came with the request (-1 for
    // none); the core takes it over and closes it unless it keeps it as the connection's
    // notification event.
    ReplyInfo HandleInto(ConnectionId connection, std::uint32_t code, const void* in,
                         std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                         int eventFd = -1);
    // Receives the answers of pending requests, in the order they finish.
    void OnLateReply(std::function<void(LateReply)> handler) { m_onLate = std::move(handler); }

    // BackendSink: the persistent state moved; a code other than 0 is queued for every
    // connection and signalled.
    void Changed(std::int32_t eventCode) override;
    // Queues a record with this event code for every connection and signals them.
    void Notify(std::int32_t eventCode) override;
    void ConfigurationChanged(std::int32_t eventCode) { Changed(eventCode); }

    // Fault injection: the next `count` requests with `code` (0 = until cleared) ...
    void Fail(std::uint32_t code, std::uint32_t status, std::uint32_t count = 1);  // ...fail
    void Answer(std::uint32_t code, std::vector<std::uint8_t> payload,
                std::uint32_t count = 1);  // ...succeed with these bytes
    void Delay(std::uint32_t code, std::uint32_t ms, std::uint32_t count = 1);  // ...are late
    void ClearFaults();
    // Whether the control commands may inject faults: on for the simulator, which is a
    // test tool; a daemon serving real hardware turns it off unless it runs under test.
    void SetFaultInjection(bool allowed) { m_faultInjection = allowed; }
    bool FaultInjection() const { return m_faultInjection; }

    const RequestLog& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }

    // Grows with every change of the persistent state; the server saves when it moves.
    std::uint64_t Revision() const { return m_revision; }
    void MarkChanged() { ++m_revision; }

private:
    class PendingRequest;
    class PendingCompletion;
    struct Connection {
        int eventFd = -1;
        std::deque<std::int32_t> queue;
    };
    template <typename T>
    struct Rule {
        T value{};
        std::uint32_t remaining = 1;  // 0: until cleared
    };

    ReplyInfo Dispatch(ConnectionId id, Connection& connection, std::uint32_t code,
                       const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                       std::uint32_t outSize, int& eventFd);
    void FinishLate(PendingCompletion& completion, Outcome outcome, const void* out,
                    std::uint32_t outLength);
    template <typename T>
    static bool TakeRule(std::map<std::uint32_t, Rule<T>>& rules, std::uint32_t code, T* value);

    std::unique_ptr<DriverBackend> m_backend;
    std::map<ConnectionId, Connection> m_connections;
    ConnectionId m_nextConnection = 1;
    std::map<std::uint32_t, Rule<std::uint32_t>> m_failures;
    std::map<std::uint32_t, Rule<std::vector<std::uint8_t>>> m_answers;
    std::map<std::uint32_t, Rule<std::uint32_t>> m_delays;
    RequestLog m_log;
    std::uint64_t m_revision = 0;
    bool m_faultInjection = true;
    std::uint64_t m_nextTicket = 1;
    std::set<PendingCompletion*> m_pending;  // detached when the core goes first
    std::function<void(LateReply)> m_onLate;
};

}  // namespace zeldaemon
