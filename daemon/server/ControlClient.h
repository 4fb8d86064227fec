// The client side of the control socket: sends one JSON command to a running daemon and
// reads its answer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zeldaemon {

// <runDir>/<program>.control
std::string ControlSocketPath(const std::string& program, const std::string& runDir);

// False with the reason in `error` when no daemon answers (none running, or no answer
// within `timeoutMs`).
bool SendControlCommand(const std::string& program, const std::string& runDir,
                        const nlohmann::json& command, nlohmann::json* answer, std::string* error,
                        int timeoutMs = 10000);

// A command line's control verb: sends `command` to `program`'s daemon in the user's
// runtime directory, prints its result as JSON and returns the exit status (1 when no
// daemon answers or it refused, the reason on stderr).
int RunControlCommand(const std::string& program, const nlohmann::json& command);

}  // namespace zeldaemon
