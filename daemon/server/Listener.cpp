#include "daemon/server/Listener.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace zeldaemon {
namespace {

// How long the listener rests when accept runs out of descriptors: short enough that a
// freed descriptor is used soon, long enough that the loop stays idle meanwhile.
constexpr std::chrono::milliseconds kAcceptPause{100};

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

Listener::Listener(EventLoop& loop, AcceptHandler onAccept, ClientHandler onClientEvent)
    : m_loop(loop), m_onAccept(std::move(onAccept)), m_onClientEvent(std::move(onClientEvent)) {
    m_loop.AddTimed(this);
}

Listener::~Listener() {
    Close();
    m_loop.RemoveTimed(this);
}

void Listener::Close() {
    if (m_fd < 0) return;
    if (!m_pausedUntil) m_loop.Unwatch(m_fd);
    m_pausedUntil.reset();
    if (!m_path.empty()) ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
}

bool Listener::Listen(const std::string& path, int type, std::string* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        *error = path + ": path too long for a Unix socket";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_fd = ::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        *error = ErrnoText("socket");
        return false;
    }
    m_path = path;
    ::unlink(path.c_str());  // stale: we hold the lock, so nobody else serves here
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(m_fd, 64) != 0) {
        *error = ErrnoText(path);
        return false;
    }
    if (!m_loop.Watch(m_fd, EPOLLIN, [this](std::uint32_t) { AcceptAll(); })) {
        *error = ErrnoText("epoll_ctl");
        return false;
    }
    return true;
}

void Listener::AcceptAll() {
    for (;;) {
        int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: the connection stays queued, and the listener
            // would report it at once again. Wait until something was closed.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) Pause();
            return;
        }
        if (!m_loop.Watch(fd, EPOLLIN,
                          [this, fd](std::uint32_t events) { m_onClientEvent(fd, events); })) {
            ::close(fd);
            continue;
        }
        m_onAccept(fd);
    }
}

void Listener::Pause() {
    if (!m_pausedUntil) {
        std::cerr << m_loop.Name() << ": " << ErrnoText("cannot accept a connection")
                  << "; retrying\n";
        m_loop.Unwatch(m_fd);
    }
    m_pausedUntil = Clock::now() + kAcceptPause;
}

void Listener::Tick(Clock::time_point) {
    m_pausedUntil.reset();
    if (m_fd < 0) return;
    m_loop.Watch(m_fd, EPOLLIN, [this](std::uint32_t) { AcceptAll(); });
}

}  // namespace zeldaemon
