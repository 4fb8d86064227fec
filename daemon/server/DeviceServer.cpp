/*
 * Serves the device socket on the shared event loop. Each accepted connection gets a host
 * connection, and each readable event receives one message with up to four descriptors, parses it
 * and has the host answer into a shared reply buffer. A reply is sent at once, queued in m_delayed
 * for Tick, kept in the client until its revision is saved (OnSaved), or left pending until the
 * backend finishes it (OnLateReplies). While a reply is held or pending, the connection is watched
 * for no events, so its next request is not read and replies keep their order.
 */
#include "daemon/server/DeviceServer.h"

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "daemon/server/RequestFrame.h"
#include "platform/posix/ReceivedDescriptor.h"
#include "wire/SocketFraming.h"

namespace zeldaemon {
namespace {

// Sizes the ancillary buffer that Serve receives descriptors into.
constexpr int kMaxFdsPerRequest = 4;

}  // namespace

DeviceServer::DeviceServer(EventLoop& loop, CoreHost& host)
    : m_loop(loop),
      m_host(host),
      m_listener(
          loop, [this](int fd) { Accept(fd); },
          [this](int fd, std::uint32_t events) { OnEvent(fd, events); }) {
    // Room for a header, the largest payload and one byte more, so a request longer than any valid
    // one can still be told apart.
    m_receiveBuffer.resize(sizeof(wire::RequestHeader) + wire::kMaxPayload + 1);
    // The bytes before kReplyOutputOffset are left for FinishReply's header, so the host writes
    // its output straight into place.
    m_replyBuffer.resize(kReplyOutputOffset + wire::kMaxPayload);
    m_loop.AddTimed(this);
}

DeviceServer::~DeviceServer() {
    while (!m_clients.empty()) Close(m_clients.begin()->first);
    m_loop.RemoveTimed(this);
}

bool DeviceServer::Listen(const std::string& path, std::string* error) {
    return m_listener.Listen(path, SOCK_SEQPACKET, error);
}

// Zero heldFor and pendingTicket mean OnEvent serves the client's first message.
void DeviceServer::Accept(int fd) { m_clients[fd] = Client{m_host.Open(), 0, {}, 0, 0, 0}; }

void DeviceServer::OnEvent(int fd, std::uint32_t events) {
    const auto client = m_clients.find(fd);
    if (client == m_clients.end()) return;
    // A client with a held or pending reply is not read even if an event arrives; only a hang-up
    // or an error closes it.
    if (client->second.heldFor == 0 && client->second.pendingTicket == 0)
        Serve(fd, client->second);
    else if (events & (EPOLLHUP | EPOLLERR))
        Close(fd);  // not read while a reply waits; a hang-up still comes
}

void DeviceServer::Serve(int fd, Client& client) {
    const ConnectionId connection = client.connection;
    iovec vector{m_receiveBuffer.data(), m_receiveBuffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerRequest)];
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_DONTWAIT keeps a spurious wake-up from blocking the loop; a size of 0 means the peer
    // closed.
    ssize_t size = ::recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (size < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (size <= 0) {
        Close(fd);
        return;
    }
    m_lastRequest = Clock::now();
    // Only the first descriptor can be an event; the rest are closed at once.
    int eventFd = platform::posix::TakeFirstReceivedDescriptor(message);

    ParsedRequest request;
    std::uint32_t status = ParseRequest(m_receiveBuffer.data(), static_cast<std::size_t>(size),
                                        (message.msg_flags & MSG_TRUNC) != 0, &request);
    // A request without a readable sequence cannot be answered, so the connection is dropped;
    // otherwise the error status goes back with no output.
    if (status != 0) {
        if (eventFd >= 0) ::close(eventFd);
        if (!request.hasSequence) {
            Close(fd);
            return;
        }
        Send(fd, m_replyBuffer.data(),
             FinishReply(m_replyBuffer.data(), request.sequence, status, 0));
        return;
    }
    // The driver writes its answer straight into the reply message.
    std::uint64_t revision = 0;
    const ReplyInfo reply = m_host.Handle(connection, request.code, request.in, request.inSize,
                                          m_replyBuffer.data() + kReplyOutputOffset,
                                          request.outSize, eventFd, &revision);
    // Watching for no events stops reads on this connection until OnLateReplies restores EPOLLIN.
    if (reply.pending) {
        client.pendingTicket = reply.ticket;
        client.pendingSequence = request.sequence;
        client.pendingDelayMs = reply.delayMs;
        m_loop.Rewatch(fd, 0);
        return;
    }
    // Output is capped at the size the client asked for, even if the host reports more.
    const std::size_t length = FinishReply(m_replyBuffer.data(), request.sequence, reply.status,
                                           std::min(reply.outLength, request.outSize));
    Reply(fd, client, revision, reply.delayMs, length);
}

void DeviceServer::Reply(int fd, Client& client, std::uint64_t revision, std::uint32_t delayMs,
                         std::size_t length) {
    // A reply is held only when it is immediate, the change has a revision, and the saver has no
    // result yet; a delayed reply is queued without waiting.
    if (delayMs == 0 && revision != 0 && !m_host.Saver().Result(revision, nullptr)) {
        // Answered once saved: a change the driver confirmed survives a crash. Failing
        // to save does not change the answer; the daemon says so on stderr.
        client.heldFor = revision;
        // Copied because m_replyBuffer is reused for the next request on any connection.
        client.held.assign(m_replyBuffer.begin(),
                           m_replyBuffer.begin() + static_cast<std::ptrdiff_t>(length));
        m_loop.Rewatch(fd, 0);
        return;
    }
    if (delayMs == 0) {
        Send(fd, m_replyBuffer.data(), length);
        return;
    }
    // The connection id is kept with the fd because a closed descriptor number can go to a new
    // client; Tick sends only when both match.
    m_delayed.push_back(
        {Clock::now() + std::chrono::milliseconds(delayMs), fd, client.connection,
         std::vector<std::uint8_t>(m_replyBuffer.begin(),
                                   m_replyBuffer.begin() + static_cast<std::ptrdiff_t>(length))});
}

// Asked only while a control command waits, so the serving thread pays for it then only.
bool DeviceServer::RequestWaiting() const {
    for (const auto& [fd, client] : m_clients) {
        if (client.pendingTicket != 0) continue;
        if (client.heldFor != 0) return true;
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0) return true;
    }
    return false;
}

void DeviceServer::OnLateReplies() {
    for (CoreHost::Late& late : m_host.TakeLateReplies()) {
        // Matching by connection and ticket, not by fd, drops an answer whose client left, even if
        // its number was reused.
        auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](const auto& entry) {
            return entry.second.connection == late.late.connection &&
                   entry.second.pendingTicket == late.late.ticket;
        });
        if (it == m_clients.end()) continue;  // the client has gone meanwhile
        Client& client = it->second;
        client.pendingTicket = 0;
        const std::uint32_t outLength = std::min<std::uint32_t>(
            late.late.reply.outLength, static_cast<std::uint32_t>(late.late.out.size()));
        if (outLength > 0)
            std::memcpy(m_replyBuffer.data() + kReplyOutputOffset, late.late.out.data(), outLength);
        const std::size_t length = FinishReply(m_replyBuffer.data(), client.pendingSequence,
                                               late.late.reply.status, outLength);
        const int fd = it->first;
        // If Reply holds the answer for a save, it sets the watch back to none.
        m_loop.Rewatch(fd, EPOLLIN);  // the next request may wait already
        Reply(fd, client, late.revision, client.pendingDelayMs, length);
    }
}

void DeviceServer::OnSaved() {
    std::vector<int> ready;
    // Collected first, because Send may Close a client and erase it from m_clients.
    for (const auto& [fd, client] : m_clients)
        if (client.heldFor != 0 && m_host.Saver().Result(client.heldFor, nullptr))
            ready.push_back(fd);
    for (int fd : ready) {
        Client& client = m_clients.at(fd);
        client.heldFor = 0;
        // Moved out before Send, which may Close the client and erase it.
        std::vector<std::uint8_t> message = std::move(client.held);
        m_loop.Rewatch(fd, EPOLLIN);
        Send(fd, message.data(), message.size());
    }
}

void DeviceServer::Send(int fd, const std::uint8_t* message, std::size_t size) {
    // A client that does not read its replies loses its connection rather than
    // blocking everyone else.
    if (::send(fd, message, size, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) Close(fd);
}

void DeviceServer::Close(int fd) {
    auto it = m_clients.find(fd);
    if (it == m_clients.end()) return;
    m_host.Close(it->second.connection);
    // Delayed replies for this fd are dropped, so none reaches a later client that gets the same
    // number.
    std::erase_if(m_delayed, [fd](const DelayedReply& r) { return r.fd == fd; });
    m_clients.erase(it);
    // Removed from epoll while the descriptor is still open, then closed.
    m_loop.Unwatch(fd);
    ::close(fd);
}

std::optional<DeviceServer::Clock::time_point> DeviceServer::NextDue() const {
    std::optional<Clock::time_point> next;
    for (const DelayedReply& reply : m_delayed)
        if (!next || reply.due < *next) next = reply.due;
    return next;
}

void DeviceServer::Tick(Clock::time_point now) {
    // Due replies are moved out first, because Send can Close a client and erase from m_delayed.
    std::vector<DelayedReply> due;
    for (auto it = m_delayed.begin(); it != m_delayed.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = m_delayed.erase(it);
        } else {
            ++it;
        }
    }
    for (const DelayedReply& reply : due) {
        auto client = m_clients.find(reply.fd);
        // A reply whose client closed, or whose number now belongs to another connection, is
        // discarded.
        if (client != m_clients.end() && client->second.connection == reply.connection)
            Send(reply.fd, reply.message.data(), reply.message.size());
    }
}

}  // namespace zeldaemon
