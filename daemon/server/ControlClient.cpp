/*
 * Connects to a daemon's Unix control socket, sends one command as a JSON line, half-closes the
 * stream and collects the reply until the daemon closes its end or a deadline passes.
 * SendControlCommand does the socket work and reports failures as text, and RunControlCommand
 * finds the runtime directory, calls it, and turns the answer into printed output and an exit
 * status.
 */
#include "daemon/server/ControlClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

#include "platform/RunDir.h"

namespace zeldaemon {

std::string ControlSocketPath(const std::string& program, const std::string& runDir) {
    return runDir + "/" + program + ".control";
}

bool SendControlCommand(const std::string& program, const std::string& runDir,
                        const nlohmann::json& command, nlohmann::json* answer, std::string* error,
                        int timeoutMs) {
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    std::string path = ControlSocketPath(program, runDir);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating zero, which the copy below includes.
    if (path.size() >= sizeof address.sun_path) return fail(path + ": path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int code = errno;
        ::close(fd);
        // A missing socket file, or one that nobody accepts on, is reported as no daemon running
        // rather than as a raw errno.
        if (code == ENOENT || code == ECONNREFUSED)
            return fail("no " + program + " is running in " + runDir + " (start one with '" +
                        program + " serve')");
        return fail(path + ": " + std::strerror(code));
    }

    std::string request = command.dump() + "\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a daemon that hung up into an error here instead of a SIGPIPE that
        // would end the process.
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return fail(std::string("sending the command: ") + std::strerror(errno));
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);

    std::string reply;
    // The deadline covers the whole reply rather than each read: every poll waits only for the
    // time still left.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd p{fd, POLLIN, 0};
        // With no time left, poll is not called and `ready` is 0, the same as a timeout.
        int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            ::close(fd);
            return fail("the daemon did not answer in time");
        }
        char buffer[65536];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means the daemon closed its end, which ends the reply.
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    *answer = nlohmann::json::parse(reply, nullptr, false);
    // Parsing without exceptions yields a discarded value on bad text; well-formed JSON that is
    // not an object is refused too.
    if (answer->is_discarded() || !answer->is_object())
        return fail("the daemon's answer is not JSON");
    return true;
}

int RunControlCommand(const std::string& program, const nlohmann::json& command) {
    std::string error;
    const std::string runDir = platform::RuntimeDir(&error);
    nlohmann::json answer;
    if (runDir.empty() || !SendControlCommand(program, runDir, command, &answer, &error)) {
        std::cerr << program << ": " << error << "\n";
        return 1;
    }
    // A missing or false "ok" counts as a refusal, printed with the daemon's "error" or the word
    // "refused".
    if (!answer.value("ok", false)) {
        std::cerr << program << ": " << answer.value("error", std::string("refused")) << "\n";
        return 1;
    }
    const nlohmann::json& result = answer["result"];
    if (!result.is_null())
        std::cout << result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}

}  // namespace zeldaemon
