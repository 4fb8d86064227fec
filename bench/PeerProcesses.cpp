/*
 * Starts the peer processes the transport benchmarks talk to. RawPeer forks a child on one end of
 * a SOCK_SEQPACKET socket pair, and that child answers each packet with as many filler bytes as
 * the packet's first four bytes ask for. FramedEchoDriver binds a listening socket inside a new
 * temporary directory, points XDG_RUNTIME_DIR at that directory, and forks a child that answers
 * each framed request with a reply header and a payload of the requested size. Stop closes the
 * connection, sends SIGTERM to the child and reaps it.
 */
#include "PeerProcesses.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wire/SocketFraming.h"
#include "wire/ZivuUsbRecords.h"

namespace {

// Room for a reply header, the largest payload and 64 spare bytes, so that any request or reply
// fits in one buffer.
constexpr std::size_t kLargest = sizeof(wire::ReplyHeader) + wire::kMaxPayload + 64;

// The first four bytes hold the reply size in host byte order: a packet carrying 824 gets 824
// bytes of 0x5A back. A packet shorter than four bytes (0 when the peer closes) or a size beyond
// the buffer ends the child.
[[noreturn]] void ServeRaw(int fd) {
    std::vector<char> in(kLargest), out(kLargest, 0x5A);
    for (;;) {
        const ssize_t n = recv(fd, in.data(), in.size(), 0);
        if (n < 4) _exit(0);
        std::uint32_t size = 0;
        std::memcpy(&size, in.data(), sizeof size);
        // MSG_NOSIGNAL turns a closed peer into a failed send and an exit, instead of a SIGPIPE.
        if (size > out.size() || send(fd, out.data(), size, MSG_NOSIGNAL) < 0) _exit(0);
    }
}

// Serves only the first connection it accepts, then exits when that connection closes or a header
// is short.
[[noreturn]] void ServeFramed(int listener) {
    const int fd = accept(listener, nullptr, nullptr);
    std::vector<char> in(kLargest), out(kLargest, 0x5A);
    for (;;) {
        const ssize_t n = recv(fd, in.data(), in.size(), 0);
        if (n < static_cast<ssize_t>(sizeof(wire::RequestHeader))) _exit(0);
        wire::RequestHeader request;
        std::memcpy(&request, in.data(), sizeof request);
        const wire::ReplyHeader reply{wire::kReplyMagic, request.sequence, 0, request.outSize};
        std::memcpy(out.data(), &reply, sizeof reply);
        // The version request gets ZIVU_INTERFACE_MAJOR as its first payload byte; every other
        // payload is filler.
        if (request.code == IOCTL_GET_DRIVER_VERSION) out[sizeof reply] = ZIVU_INTERFACE_MAJOR;
        if (send(fd, out.data(), sizeof reply + request.outSize, MSG_NOSIGNAL) < 0) _exit(0);
    }
}

// A pid of zero or less means the child was never started or has already been reaped, so calling
// Stop twice is harmless.
void Reap(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

bool RawPeer::Start() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    pid = fork();
    if (pid == 0) {
        close(pair[0]);
        ServeRaw(pair[1]);
    }
    close(pair[1]);
    fd = pair[0];
    return pid > 0;
}

void RawPeer::Stop() {
    if (fd >= 0) close(fd);
    fd = -1;
    Reap(pid);
}

bool FramedEchoDriver::Start(const char* name) {
    char pattern[] = "/tmp/zel-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    dir = pattern;
    path = dir + "/" + name;
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(listener, 4))
        return false;
    pid = fork();
    // ServeFramed never returns, so only the parent reaches the close; the child keeps its own
    // copy of the listener.
    if (pid == 0) ServeFramed(listener);
    close(listener);
    return pid > 0;
}

void FramedEchoDriver::Stop() {
    Reap(pid);
    unlink(path.c_str());
    rmdir(dir.c_str());
}
