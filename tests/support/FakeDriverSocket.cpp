/*
 * Stands in for a driver socket: a Unix seqpacket listener in its own run directory. Serve starts
 * a thread in Run, which polls a stop eventfd, the listener and every accepted connection. Each
 * readable connection goes through ServeOne, which receives one packet with at most one passed
 * descriptor, records it as a Request under m_mutex, and hands the request, a Peer for replies and
 * the descriptor to the handler. Requests, Connections and WaitForClosedConnections read the
 * shared counts and log under that same mutex. The destructor signals the eventfd to end the loop
 * before closing and unlinking the socket.
 */
#include "support/FakeDriverSocket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "platform/posix/ReceivedDescriptor.h"
#include "support/WaitUntil.h"
#include "wire/SocketFraming.h"
#include "wire/ZivuUsbRecords.h"

namespace zeltest {

// Header and payload go out in one send, so the reply arrives as a single packet.
void FakeDriverSocket::Peer::Reply(std::uint32_t sequence, std::uint32_t status,
                                   const std::vector<std::uint8_t>& output) {
    std::vector<std::uint8_t> message(sizeof(wire::ReplyHeader) + output.size());
    const wire::ReplyHeader header{wire::kReplyMagic, sequence, status,
                                   static_cast<std::uint32_t>(output.size())};
    std::memcpy(message.data(), &header, sizeof header);
    if (!output.empty()) std::memcpy(message.data() + sizeof header, output.data(), output.size());
    Raw(message.data(), message.size());
}

void FakeDriverSocket::Peer::Raw(const void* data, std::size_t size) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE. The
    // result is ignored.
    if (m_fd >= 0) send(m_fd, data, size, MSG_NOSIGNAL);
}

// After Close the descriptor is -1, so later Reply and Raw calls send nothing.
void FakeDriverSocket::Peer::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

FakeDriverSocket::FakeDriverSocket(std::string name)
    : m_runDir("zel-fake"), m_path(m_runDir.Path() + "/" + name) {
    // The socket is non-blocking, so accept4 in HasPendingConnection returns at once when nothing
    // is queued. A failure of socket, bind or listen throws.
    m_listen = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(m_listen, 16))
        throw std::runtime_error("cannot listen on " + m_path);
    m_stop = eventfd(0, EFD_CLOEXEC);
}

FakeDriverSocket::~FakeDriverSocket() {
    // The stop eventfd is written only if Serve started the thread; it wakes Run's poll so the
    // loop can end.
    if (m_thread.joinable()) {
        eventfd_write(m_stop, 1);
        m_thread.join();
    }
    close(m_stop);
    close(m_listen);
    unlink(m_path.c_str());
}

void FakeDriverSocket::Serve(Handler handler) {
    m_thread = std::thread([this, handler = std::move(handler)] { Run(handler); });
}

// Takes one queued connection off the listener and closes it. Returns false when none is waiting.
bool FakeDriverSocket::HasPendingConnection() {
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::vector<FakeDriverSocket::Request> FakeDriverSocket::Requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int FakeDriverSocket::Connections() {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

bool FakeDriverSocket::WaitForClosedConnections(int count) {
    return WaitUntil([&] {
        std::lock_guard lock(m_mutex);
        return m_closed >= count;
    });
}

void FakeDriverSocket::Run(Handler handler) {
    struct Connection {
        int fd;
        int index;
    };
    std::vector<Connection> connections;
    for (;;) {
        // Slots 0 and 1 are the stop event and the listener, and slot i from 2 up maps to
        // connections[i-2]. A connection accepted in this round is appended after the set was
        // built, so the mapping still holds.
        std::vector<pollfd> fds{{m_stop, POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Connection& c : connections) fds.push_back({c.fd, POLLIN, 0});
        // A failed poll, such as one interrupted by a signal, is retried.
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(m_mutex);
                connections.push_back({fd, m_connections++});
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Connection& c = connections[i - 2];
            if (!ServeOne(c.fd, c.index, handler)) {
                // Finished connections are only marked here and removed after the loop, so the
                // indices stay aligned while it runs.
                c.fd = -1;
                std::lock_guard lock(m_mutex);
                ++m_closed;
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
    }
    for (const Connection& c : connections) close(c.fd);
}

bool FakeDriverSocket::ServeOne(int fd, int connection, Handler& handler) {
    std::vector<std::uint8_t> buffer(sizeof(wire::RequestHeader) + wire::kMaxPayload + 64);
    iovec part{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    // Zero means the peer closed and a negative value means an error; either way the connection
    // ends here.
    if (received <= 0) {
        close(fd);
        return false;
    }

    int descriptor = platform::posix::TakeFirstReceivedDescriptor(message);

    Request request;
    request.connection = connection;
    request.carriedDescriptor = descriptor >= 0;
    // A packet shorter than the header is still recorded, with only its connection and descriptor
    // flag set.
    if (static_cast<std::size_t>(received) >= sizeof(wire::RequestHeader)) {
        wire::RequestHeader header;
        std::memcpy(&header, buffer.data(), sizeof header);
        request.magic = header.magic;
        request.sequence = header.sequence;
        request.code = header.code;
        request.inSize = header.inSize;
        request.outSize = header.outSize;
        // Input is every byte after the header, whatever inSize says, so mismatched sizes stay
        // visible to tests.
        request.input.assign(buffer.begin() + sizeof header, buffer.begin() + received);
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }

    Peer peer(fd);
    handler(request, peer, descriptor);
    // The handler gets the descriptor by reference. If it sets the descriptor below zero, the
    // descriptor is left open; otherwise it is closed here.
    if (descriptor >= 0) close(descriptor);
    // False when the handler closed the peer, which Run then counts as a closed connection.
    return !peer.Closed();
}

std::vector<std::uint8_t> FakeDriverSocket::Pattern(std::uint32_t code, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    // Byte i is code + 7·i cut to 8 bits, so code 0x10 with size 3 gives 0x10, 0x17, 0x1E.
    for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(code + i * 7);
    return bytes;
}

FakeDriverSocket::Handler FakeDriverSocket::Standard(std::uint8_t major, Handler others) {
    return [major, others](const Request& request, Peer& peer, int& descriptor) {
        // The version request gets a fixed 12-byte record whose first byte is major. With no
        // others handler, every other request succeeds with Pattern bytes of the requested size.
        if (request.code == IOCTL_GET_DRIVER_VERSION) {
            peer.Reply(request.sequence, 0, {major, 0, 1, 2, 42, 0, 0, 0, 0, 0, 0, 0});
        } else if (others) {
            others(request, peer, descriptor);
        } else {
            peer.Reply(request.sequence, 0, Pattern(request.code, request.outSize));
        }
    };
}

}  // namespace zeltest
