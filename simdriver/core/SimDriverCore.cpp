/*
 * Serves each request of a connection, and the control commands, over one SimState. HandleInto
 * finds the connection and takes any injected delay. It then uses an injected answer, else an
 * injected failure, else Dispatch, and logs the outcome. Dispatch checks sizes against the request
 * table, handles event registration and notification reads itself, and hands the rest to the
 * table's handler. Every connection keeps its own eventfd and notification queue, and Notify feeds
 * all the queues at once. Fault rules are keyed by request code and expire after their count, or
 * never for a count of 0.
 */
#include "simdriver/core/SimDriverCore.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "simdriver/core/RequestHandlers.h"
#include "wire/ZivuUsbRecords.h"

namespace simdriver {
namespace {

// A negative descriptor means none, so callers can pass -1 freely.
void CloseFd(int fd) {
    if (fd >= 0) ::close(fd);
}

// Signals an eventfd the way the panel's event expects: one write of a 64-bit 1. Only
// when the counter has room: a client whose counter is full has been signalled already,
// and a write to a full blocking eventfd would stall every other client.
void Signal(int fd) {
    if (fd < 0) return;
    pollfd writable{fd, POLLOUT, 0};
    int ready;
    do {
        // A zero timeout makes this a check only; it never waits.
        ready = ::poll(&writable, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0 || !(writable.revents & POLLOUT)) return;
    std::uint64_t one = 1;
    ssize_t written;
    do {
        // Apart from EINTR the result is not looked at; the notification is already queued either
        // way.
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
    // readlink does not end the text with a NUL, so the length bounds the comparison; a longer
    // target is cut and cannot match.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length < 0) return errno == ENOENT;  // no /proc: every anon inode passes
    return std::string_view(target, static_cast<std::size_t>(length)) == "anon_inode:[eventfd]";
}

}  // namespace

SimDriverCore::SimDriverCore(SimState state, std::size_t logCapacity)
    : m_state(std::move(state)), m_log(logCapacity) {}

// The connections own their registered eventfds.
SimDriverCore::~SimDriverCore() {
    for (auto& [id, connection] : m_connections) CloseFd(connection.eventFd);
}

// Ids come from a counter that rises by one per connection; the new connection starts with an
// empty queue.
ConnectionId SimDriverCore::OpenConnection() {
    ConnectionId id = m_nextConnection++;
    m_connections[id] = Connection{};
    return id;
}

// An unknown or already closed id is ignored.
void SimDriverCore::CloseConnection(ConnectionId connection) {
    auto it = m_connections.find(connection);
    if (it == m_connections.end()) return;
    CloseFd(it->second.eventFd);
    m_connections.erase(it);
}

// Copies the rule's value. A remaining count of 0 keeps the rule forever; otherwise the count
// drops by one per use. With count 2 the first request leaves 1, and the second reaches 0 and
// erases the rule.
template <typename T>
bool SimDriverCore::TakeRule(std::map<std::uint32_t, Rule<T>>& rules, std::uint32_t code,
                             T* value) {
    auto it = rules.find(code);
    if (it == rules.end()) return false;
    *value = it->second.value;
    if (it->second.remaining != 0 && --it->second.remaining == 0) rules.erase(it);
    return true;
}

// Owns `eventFd` from the moment of the call: it is closed on every path unless Dispatch keeps it
// for the connection.
ReplyInfo SimDriverCore::HandleInto(ConnectionId connectionId, std::uint32_t code, const void* in,
                                    std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                                    int eventFd) {
    ReplyInfo reply;
    auto it = m_connections.find(connectionId);
    // An unknown connection gets EBADF, and the request is not logged.
    if (it == m_connections.end()) {
        CloseFd(eventFd);
        reply.status = EBADF;
        return reply;
    }
    std::uint32_t delayMs = 0;
    // The delay applies on top of whatever follows, whether an answer, a failure or normal
    // handling.
    TakeRule(m_delays, code, &delayMs);

    std::uint32_t failure = 0;
    // An answer wins over a failure rule for the same code, which then stays unused, and it skips
    // Dispatch's size checks. A 10-byte payload with outSize 4 returns 4 bytes.
    if (auto answer = m_answers.find(code); answer != m_answers.end()) {
        // An injected answer stands in for the driver's whole work: success with exactly
        // these bytes, cut to what the caller can take.
        const std::vector<std::uint8_t>& payload = answer->second.value;
        reply.outLength =
            static_cast<std::uint32_t>(std::min<std::size_t>(payload.size(), outSize));
        if (reply.outLength > 0) std::memcpy(out, payload.data(), reply.outLength);
        if (answer->second.remaining != 0 && --answer->second.remaining == 0)
            m_answers.erase(answer);
    } else if (TakeRule(m_failures, code, &failure)) {
        reply.status = failure;
    } else {
        reply = Dispatch(it->second, code, static_cast<const std::uint8_t*>(in), inSize, out,
                         outSize, eventFd);
    }
    reply.delayMs = delayMs;
    CloseFd(eventFd);  // -1 when the connection kept it
    // Every request on a known connection is logged with its final status, injected ones included.
    m_log.Append({connectionId, code, reply.status});
    return reply;
}

ReplyInfo SimDriverCore::Dispatch(Connection& connection, std::uint32_t code,
                                  const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                                  std::uint32_t outSize, int& eventFd) {
    ReplyInfo reply;
    // Codes missing from the table get ENOTTY, and sizes that differ from the table in either
    // direction get EINVAL.
    const RequestSpec* spec = FindRequest(code);
    if (!spec) {
        reply.status = ENOTTY;
        return reply;
    }
    if (inSize != spec->inSize || outSize != spec->outSize || (inSize > 0 && !in) ||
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
        // A second registration replaces the first, whose descriptor is closed. Setting the
        // caller's copy to -1 stops HandleInto from closing the kept one.
        CloseFd(connection.eventFd);
        connection.eventFd = eventFd;
        eventFd = -1;
        return reply;
    }
    if (code == IOCTL_GET_NOTIFICATION) {
        // One notification per request, oldest first; ENOMSG when none is waiting.
        if (connection.queue.empty()) {
            reply.status = ENOMSG;
            return reply;
        }
        _DRIVER_NOTIFICATION record{};
        record.EventCode = connection.queue.front();
        connection.queue.pop_front();
        std::memcpy(out, &record, sizeof record);
        reply.outLength = sizeof record;
        return reply;
    }

    RequestOutcome outcome = spec->handler(m_state, in, out);
    reply.status = outcome.status;
    // Only a successful handler reports output, and then it reports the whole record.
    if (outcome.status == 0) reply.outLength = outSize;
    // A handler that changed the configuration names the event to queue.
    if (outcome.event != 0) ConfigurationChanged(outcome.event);
    return reply;
}

// Marks the state changed before queuing, for plug and unplug as well as for handler changes.
void SimDriverCore::ConfigurationChanged(std::int32_t eventCode) {
    MarkChanged();
    Notify(eventCode);
}

void SimDriverCore::Notify(std::int32_t eventCode) {
    for (auto& [id, connection] : m_connections) {
        // The queue keeps at most kMaxQueuedNotifications codes; when it is full, its oldest code
        // is dropped to make room.
        if (connection.queue.size() >= kMaxQueuedNotifications) connection.queue.pop_front();
        connection.queue.push_back(eventCode);
        // Every connection hears it, including the one that caused it; a connection without an
        // event only queues the code.
        Signal(connection.eventFd);
    }
}

bool SimDriverCore::Plug(const PlugOptions& options, std::string* serial, std::string* error) {
    std::string plugged = PlugDevice(m_state, options, error);
    if (plugged.empty()) return false;
    if (serial) *serial = plugged;
    ConfigurationChanged(kEventDevicesChanged);
    return true;
}

bool SimDriverCore::Unplug(const std::string& serial, std::string* error) {
    if (!UnplugDevice(m_state, serial)) {
        if (error) *error = "no device with serial " + serial + " is plugged";
        return false;
    }
    ConfigurationChanged(kEventDevicesChanged);
    return true;
}

void SimDriverCore::SetStreaming(bool streaming) {
    // An unchanged value is not marked as a change.
    if (m_state.streaming == streaming) return;
    m_state.streaming = streaming;
    MarkChanged();
}

void SimDriverCore::SetDropouts(std::uint32_t count) {
    m_state.dropouts = count;
    MarkChanged();
}

void SimDriverCore::SetVersion(std::uint8_t interfaceMajor, std::uint8_t interfaceMinor) {
    m_state.version.interfaceMajor = interfaceMajor;
    m_state.version.interfaceMinor = interfaceMinor;
    MarkChanged();
}

void SimDriverCore::SetDriverVersion(std::uint8_t major, std::uint8_t minor, std::uint32_t build) {
    m_state.version.driverMajor = major;
    m_state.version.driverMinor = minor;
    m_state.version.driverBuild = build;
    MarkChanged();
}

// A status of 0 removes the rule, since 0 would read as success.
void SimDriverCore::Fail(std::uint32_t code, std::uint32_t status, std::uint32_t count) {
    if (status == 0)
        m_failures.erase(code);
    else
        m_failures[code] = {status, count};
}

void SimDriverCore::Answer(std::uint32_t code, std::vector<std::uint8_t> payload,
                           std::uint32_t count) {
    // Replaces any earlier answer for the code; a count of 0 keeps it forever.
    m_answers[code] = {std::move(payload), count};
}

void SimDriverCore::Delay(std::uint32_t code, std::uint32_t ms, std::uint32_t count) {
    // 0 ms removes the rule.
    if (ms == 0)
        m_delays.erase(code);
    else
        m_delays[code] = {ms, count};
}

// Clears all three kinds of rule; the log is kept.
void SimDriverCore::ClearFaults() {
    m_failures.clear();
    m_answers.clear();
    m_delays.clear();
}

}  // namespace simdriver
