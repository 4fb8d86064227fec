// zel-usb-driverd's command line: `serve` runs the daemon, the other commands ask a
// running one through its control socket.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace driverd {

struct ParsedCommandLine {
    bool help = false;
    bool serve = false;
    std::string procfsRoot = "/proc";
    std::string sysfsRoot = "/sys";
    std::string statePath;        // empty: the default
    bool faultInjection = false;  // the control commands fail/answer/delay, for tests
    nlohmann::json command;       // for a running daemon: {"command": "status"} ...
};

const std::string& Usage();
// False with the reason in `error` for a command line that is not one of the usage's.
bool ParseCommandLine(const std::vector<std::string>& args, ParsedCommandLine* parsed,
                      std::string* error);

int RunTool(const std::vector<std::string>& args);

}  // namespace driverd
