/*
 * Hosts the driver protocol for all connections. HandleInto finds the connection and takes any
 * injected delay. It then answers from an injected payload, an injected failure or Dispatch, in
 * that order. Dispatch checks sizes against the contract, serves the two notification codes itself
 * and hands everything else to the backend as a PendingRequest. A backend that defers gets a
 * PendingCompletion, registered in m_pending. Its Finish or destruction goes through FinishLate,
 * which logs the request, applies the event and passes a LateReply to the handler. Notify appends
 * to each connection's bounded queue and signals its eventfd.
 */
#include "daemon/core/DriverCore.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "wire/RequestSizes.h"
#include "wire/ZivuUsbRecords.h"

namespace zeldaemon {
namespace {

// Negative descriptors are ignored, so -1 can be passed freely.
void CloseFd(int fd) {
    if (fd >= 0) ::close(fd);
}

// Signals an eventfd the way the panel's event expects: one write of a 64-bit 1. Only
// when the counter has room: a client whose counter is full has been signalled already,
// and a write to a full blocking eventfd would stall every other client.
void Signal(int fd) {
    if (fd < 0) return;
    // A zero timeout tests whether the counter can take a write, without waiting.
    pollfd writable{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&writable, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // An error, or no room in the counter, skips the write rather than block.
    if (ready <= 0 || !(writable.revents & POLLOUT)) return;
    std::uint64_t one = 1;
    ssize_t written;
    do {
        written = ::write(fd, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

// True for an eventfd. Other descriptors are refused as events: a pipe or a socket
// fills up, and a write to it could block the driver.
bool IsEventFd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_mode & S_IFMT) != 0) return false;  // not an anon inode
    char target[64];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink does not terminate the text, so the comparison below uses the returned length.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length < 0) return errno == ENOENT;  // no /proc: every anon inode passes
    return std::string_view(target, static_cast<std::size_t>(length)) == "anon_inode:[eventfd]";
}

}  // namespace

// The request a backend is handed; remembers whether it was deferred.
class DriverCore::PendingRequest final : public Request {
public:
    // `deferred` stays null unless the backend calls Defer; Dispatch reads it after Handle
    // returns.
    PendingRequest(DriverCore& core, ConnectionId connection)
        : m_core(core), m_connection(connection) {}
    std::unique_ptr<Completion> Defer() override;
    PendingCompletion* deferred = nullptr;

private:
    DriverCore& m_core;
    ConnectionId m_connection;
};

class DriverCore::PendingCompletion final : public Completion {
public:
    // Registering in m_pending lets the core's destructor detach this completion if the core goes
    // first.
    PendingCompletion(DriverCore* owner, ConnectionId from, std::uint64_t number,
                      std::uint32_t requestCode, std::uint32_t replySize)
        : core(owner), connection(from), ticket(number), code(requestCode), outSize(replySize) {
        core->m_pending.insert(this);
    }
    ~PendingCompletion() override {
        // A completion dropped without Finish answers EIO. After Finish, `core` is null, so
        // nothing is answered twice.
        if (core) core->FinishLate(*this, {EIO, 0}, nullptr, 0);
    }
    void Finish(Outcome outcome, const void* out, std::uint32_t outLength) override {
        if (core) core->FinishLate(*this, outcome, out, outLength);
    }

    DriverCore* core;  // null once finished or once the core is gone
    const ConnectionId connection;
    const std::uint64_t ticket;
    const std::uint32_t code;
    const std::uint32_t outSize;
};

// Tickets count up from 1 across all connections and name the late reply.
std::unique_ptr<Completion> DriverCore::PendingRequest::Defer() {
    auto completion = std::make_unique<PendingCompletion>(&m_core, m_connection,
                                                          m_core.m_nextTicket++, code, outSize);
    deferred = completion.get();
    return completion;
}

DriverCore::DriverCore(std::unique_ptr<DriverBackend> backend, std::size_t logCapacity)
    : m_backend(std::move(backend)), m_log(logCapacity) {
    m_backend->Bind(*this);
}

DriverCore::~DriverCore() {
    // Detached completions do nothing when later finished or destroyed.
    for (PendingCompletion* completion : m_pending) completion->core = nullptr;
    m_pending.clear();
    for (auto& [id, connection] : m_connections) CloseFd(connection.eventFd);
}

ConnectionId DriverCore::OpenConnection() {
    // Connection ids count up from 1 and are never reused.
    ConnectionId id = m_nextConnection++;
    m_connections[id] = Connection{};
    return id;
}

void DriverCore::CloseConnection(ConnectionId connection) {
    auto it = m_connections.find(connection);
    if (it == m_connections.end()) return;
    CloseFd(it->second.eventFd);
    m_connections.erase(it);
}

template <typename T>
bool DriverCore::TakeRule(std::map<std::uint32_t, Rule<T>>& rules, std::uint32_t code, T* value) {
    auto it = rules.find(code);
    if (it == rules.end()) return false;
    *value = it->second.value;
    // A remaining count of 0 is never decremented, so the rule stays. With count 2, the first call
    // leaves 1 and the second erases the rule.
    if (it->second.remaining != 0 && --it->second.remaining == 0) rules.erase(it);
    return true;
}

ReplyInfo DriverCore::HandleInto(ConnectionId connectionId, std::uint32_t code, const void* in,
                                 std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                                 int eventFd) {
    ReplyInfo reply;
    auto it = m_connections.find(connectionId);
    // The core owns `eventFd` even for an unknown connection, so it closes it here.
    if (it == m_connections.end()) {
        CloseFd(eventFd);
        reply.status = EBADF;
        return reply;
    }
    std::uint32_t delayMs = 0;
    // The delay is taken whichever path answers, so it also counts down on failed requests.
    TakeRule(m_delays, code, &delayMs);

    std::uint32_t failure = 0;
    // Injected answers are checked before failures. A code with both rules gets the payload, and
    // its failure count is left untouched.
    if (auto answer = m_answers.find(code); answer != m_answers.end()) {
        // An injected answer stands in for the driver's whole work: success with exactly
        // these bytes, cut to what the caller can take.
        const std::vector<std::uint8_t>& payload = answer->second.value;
        // E.g. a 10-byte payload with outSize 4 copies 4 bytes and reports outLength 4.
        reply.outLength =
            static_cast<std::uint32_t>(std::min<std::size_t>(payload.size(), outSize));
        if (reply.outLength > 0) std::memcpy(out, payload.data(), reply.outLength);
        if (answer->second.remaining != 0 && --answer->second.remaining == 0)
            m_answers.erase(answer);
    } else if (TakeRule(m_failures, code, &failure)) {
        reply.status = failure;
    } else {
        reply = Dispatch(connectionId, it->second, code, static_cast<const std::uint8_t*>(in),
                         inSize, out, outSize, eventFd);
    }
    reply.delayMs = delayMs;
    // Dispatch sets `eventFd` to -1 when it keeps it as the connection's event.
    CloseFd(eventFd);  // -1 when the connection kept it
    // A pending request is logged when its answer is known.
    if (!reply.pending) m_log.Append({connectionId, code, reply.status});
    return reply;
}

ReplyInfo DriverCore::Dispatch(ConnectionId id, Connection& connection, std::uint32_t code,
                               const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                               std::uint32_t outSize, int& eventFd) {
    ReplyInfo reply;
    // A code missing from the contract's size table gets ENOTTY.
    const wire::RequestSizes* sizes = wire::FindRequestSizes(code);
    if (!sizes) {
        reply.status = ENOTTY;
        return reply;
    }
    // Sizes must match the contract exactly; a larger buffer is refused too.
    if (inSize != sizes->inSize || outSize != sizes->outSize || (inSize > 0 && !in) ||
        (outSize > 0 && !out)) {
        reply.status = EINVAL;
        return reply;
    }
    if (code == IOCTL_REGISTER_NOTIFICATION_EVENT) {
        // The 4-byte handle value means nothing here; the eventfd that came with the
        // request is the event.
        if (eventFd < 0) {
            reply.status = EBADF;
            return reply;
        }
        if (!IsEventFd(eventFd)) {
            reply.status = EINVAL;
            return reply;
        }
        // A second registration replaces and closes the earlier event. Clearing the caller's
        // `eventFd` keeps HandleInto from closing the kept one.
        CloseFd(connection.eventFd);
        connection.eventFd = eventFd;
        eventFd = -1;
        return reply;
    }
    if (code == IOCTL_GET_NOTIFICATION) {
        if (connection.queue.empty()) {
            reply.status = ENOMSG;
            return reply;
        }
        _DRIVER_NOTIFICATION record{};
        // Records come out oldest first.
        record.EventCode = connection.queue.front();
        connection.queue.pop_front();
        std::memcpy(out, &record, sizeof record);
        reply.outLength = sizeof record;
        return reply;
    }

    PendingRequest request(*this, id);
    request.code = code;
    request.in = in;
    request.inSize = inSize;
    request.out = out;
    request.outSize = outSize;
    const Outcome outcome = m_backend->Handle(request);
    // For a deferred request, the returned Outcome is ignored and nothing is logged yet;
    // FinishLate does both.
    if (request.deferred) {
        reply.pending = true;
        reply.ticket = request.deferred->ticket;
        return reply;
    }
    reply.status = outcome.status;
    // Success always reports the whole output buffer, so the backend must fill all of it.
    if (outcome.status == 0) reply.outLength = outSize;
    // A nonzero event bumps the revision and notifies every connection.
    if (outcome.event != 0) Changed(outcome.event);
    return reply;
}

void DriverCore::FinishLate(PendingCompletion& completion, Outcome outcome, const void* out,
                            std::uint32_t outLength) {
    // Clearing `core` first keeps the completion's destructor from finishing it again.
    completion.core = nullptr;
    m_pending.erase(&completion);
    LateReply late;
    late.connection = completion.connection;
    late.ticket = completion.ticket;
    late.reply.status = outcome.status;
    // Output is copied only on success with data, and is cut to the size the request asked for.
    if (outcome.status == 0 && out) {
        late.reply.outLength = std::min(outLength, completion.outSize);
        const auto* bytes = static_cast<const std::uint8_t*>(out);
        late.out.assign(bytes, bytes + late.reply.outLength);
    }
    m_log.Append({completion.connection, completion.code, outcome.status});
    if (outcome.event != 0) Changed(outcome.event);
    // Without a handler set, the late reply is dropped after it is logged.
    if (m_onLate) m_onLate(std::move(late));
}

void DriverCore::Changed(std::int32_t eventCode) {
    // The revision moves even for code 0, which changes only what the server saves.
    MarkChanged();
    if (eventCode != 0) Notify(eventCode);
}

void DriverCore::Notify(std::int32_t eventCode) {
    for (auto& [id, connection] : m_connections) {
        // A full queue drops its oldest record. With 4096 queued, the next record pushes out the
        // first.
        if (connection.queue.size() >= kMaxQueuedNotifications) connection.queue.pop_front();
        connection.queue.push_back(eventCode);
        Signal(connection.eventFd);
    }
}

void DriverCore::Fail(std::uint32_t code, std::uint32_t status, std::uint32_t count) {
    // Status 0 removes the code's failure rule rather than injecting a success.
    if (status == 0)
        m_failures.erase(code);
    else
        m_failures[code] = {status, count};
}

void DriverCore::Answer(std::uint32_t code, std::vector<std::uint8_t> payload,
                        std::uint32_t count) {
    // Answer has no removal case; an empty payload is still a success with zero bytes.
    m_answers[code] = {std::move(payload), count};
}

void DriverCore::Delay(std::uint32_t code, std::uint32_t ms, std::uint32_t count) {
    // 0 ms removes the code's delay rule.
    if (ms == 0)
        m_delays.erase(code);
    else
        m_delays[code] = {ms, count};
}

void DriverCore::ClearFaults() {
    // The request log is left as it is; ClearLog empties it.
    m_failures.clear();
    m_answers.clear();
    m_delays.clear();
}

}  // namespace zeldaemon
