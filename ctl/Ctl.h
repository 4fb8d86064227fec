// zel-usb-ctl: every setting of the control panel from a terminal. The commands are plain
// functions over the argument list and two output streams, so tests run them in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ctl {

// Exit codes, documented in the manual page.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;   // the driver refused or failed a request
constexpr int kExitUsage = 2;     // bad arguments, or a value the driver does not offer
constexpr int kExitNoDriver = 3;  // no driver to talk to

struct Options {
    // `watch` ends cleanly (status 0) as soon as this descriptor becomes readable; main
    // makes it the read end of a pipe that SIGINT and SIGTERM write to. -1: never.
    int stopFd = -1;
};

// Runs one command line (without the program name) and returns its exit code.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const Options& options = {});

}  // namespace ctl
