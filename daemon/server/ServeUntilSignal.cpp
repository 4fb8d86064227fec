/*
 * Starts a DaemonServer, routes SIGTERM and SIGINT to its wake descriptor, and serves on the
 * calling thread until Run returns.
 */
#include "daemon/server/ServeUntilSignal.h"

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <string>

namespace zeldaemon {
namespace {

int g_stopFd = -1;

// A signal may only write: the server watches its wake descriptor.
extern "C" void OnStopSignal(int) {
    std::uint64_t one = 1;
    if (g_stopFd >= 0) [[maybe_unused]]
        ssize_t n = ::write(g_stopFd, &one, sizeof one);
}

}  // namespace

int ServeUntilSignal(DaemonServer& server, const char* program) {
    std::string error;
    if (server.Start(&error) != StartResult::Started) {
        std::cerr << program << ": " << error << "\n";
        return 1;
    }
    g_stopFd = server.WakeFd();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    std::cerr << program << ": serving " << server.SocketPath() << "\n";
    server.Run();
    // Cleared so that a signal arriving after Run writes nowhere.
    g_stopFd = -1;
    return 0;
}

}  // namespace zeldaemon
