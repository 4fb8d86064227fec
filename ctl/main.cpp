// zel-usb-ctl: SIGINT and SIGTERM end `watch` cleanly through a pipe that the commands
// poll; everything else is the zel_ctl library.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "Ctl.h"

namespace {

int g_stopWrite = -1;

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_stopWrite, &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    ctl::Options options;
    int stop[2];
    if (pipe2(stop, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_stopWrite = stop[1];
        options.stopFd = stop[0];
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    return ctl::Run({argv + 1, argv + argc}, std::cout, std::cerr, options);
}
