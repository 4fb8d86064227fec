/*
 * Talks to the daemon's socket directly: each request is a RequestHeader plus payload sent as one
 * seqpacket message, which can carry a descriptor through SCM_RIGHTS. Request numbers each call
 * with a fresh sequence, builds the message with Frame, sends it with SendRaw and reads replies
 * with Receive until one carries that sequence. Receive checks the reply magic and that the
 * header's outSize matches the bytes received, and marks the client closed when the peer hangs up.
 * Frame takes the magic and both sizes as arguments, so a message need not agree with its payload.
 */
#include "simdriver/RawClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "wire/SocketFraming.h"

using wire::ReplyHeader;
using wire::RequestHeader;

RawClient::RawClient(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most sun_path minus one bytes, so a longer path is cut and the zeroed address
    // keeps it terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // SOCK_SEQPACKET keeps message boundaries: one sendmsg is one request, one recv one reply.
    m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to " + socketPath + ": " + std::strerror(errno));
}

RawClient::~RawClient() {
    if (m_fd >= 0) ::close(m_fd);
}

std::vector<std::uint8_t> RawClient::Frame(std::uint32_t magic, std::uint32_t sequence,
                                           std::uint32_t code, std::uint32_t inSize,
                                           std::uint32_t outSize,
                                           const std::vector<std::uint8_t>& payload) {
    // inSize and outSize go into the header as given, whatever payload.size() is.
    RequestHeader header{magic, sequence, code, inSize, outSize};
    std::vector<std::uint8_t> message(sizeof header + payload.size());
    std::memcpy(message.data(), &header, sizeof header);
    if (!payload.empty())
        std::memcpy(message.data() + sizeof header, payload.data(), payload.size());
    return message;
}

void RawClient::SendRaw(const std::vector<std::uint8_t>& message, int fd) {
    iovec vector{const_cast<std::uint8_t*>(message.data()), message.size()};
    // Room and alignment for exactly one int; it is attached only when fd >= 0, so fd = -1 sends a
    // plain message.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    if (fd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error, thrown here, instead of a SIGPIPE that
    // would end the test process.
    if (::sendmsg(m_fd, &header, MSG_NOSIGNAL) < 0)
        throw std::runtime_error(std::string("sendmsg: ") + std::strerror(errno));
}

std::optional<RawClient::Response> RawClient::Receive(int timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    // Holds a header, the largest payload and 16 spare bytes; whatever arrives past the header
    // must then match the header's outSize.
    std::vector<std::uint8_t> buffer(sizeof(ReplyHeader) + wire::kMaxPayload + 16);
    ssize_t size = ::recv(m_fd, buffer.data(), buffer.size(), 0);
    // 0 means the peer closed and a negative result is treated the same: both set m_closed and
    // return nothing.
    if (size <= 0) {
        m_closed = true;
        return std::nullopt;
    }
    if (static_cast<std::size_t>(size) < sizeof(ReplyHeader))
        throw std::runtime_error("short reply");
    ReplyHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    if (header.magic != wire::kReplyMagic) throw std::runtime_error("bad reply magic");
    // A header claiming outSize 8 must arrive in a message exactly 8 bytes longer than the header,
    // or the reply is refused.
    if (sizeof header + header.outSize != static_cast<std::size_t>(size))
        throw std::runtime_error("reply size does not match its header");
    Response response{header.sequence, header.status, {}};
    response.out.assign(buffer.begin() + sizeof header, buffer.begin() + size);
    return response;
}

RawClient::Response RawClient::Request(std::uint32_t code, const void* in, std::uint32_t inSize,
                                       std::uint32_t outSize, int fd, int timeoutMs) {
    // Pre-increment, so the first request carries sequence 1.
    std::uint32_t sequence = ++m_sequence;
    // A null `in` gives an empty payload, while inSize still goes into the header unchanged.
    std::vector<std::uint8_t> payload(static_cast<const std::uint8_t*>(in),
                                      static_cast<const std::uint8_t*>(in) + (in ? inSize : 0));
    SendRaw(Frame(wire::kRequestMagic, sequence, code, inSize, outSize, payload), fd);
    // Each Receive waits up to timeoutMs afresh; a timeout and a closed peer both return nothing
    // and throw "no reply".
    for (;;) {
        std::optional<Response> response = Receive(timeoutMs);
        if (!response) throw std::runtime_error("no reply");
        if (response->sequence == sequence) return *response;  // late replies are skipped
    }
}
