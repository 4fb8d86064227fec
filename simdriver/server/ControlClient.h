// The client side of the substitute driver's control socket: sends one JSON command to
// a running zel-usb-simdriver and reads its answer.
#pragma once

#include "daemon/server/ControlClient.h"

namespace simdriver {

inline std::string ControlSocketPath(const std::string& runDir) {
    return zeldaemon::ControlSocketPath("zel-usb-simdriver", runDir);
}

// False with the reason in `error` when no daemon answers (none running, or no answer
// within `timeoutMs`).
inline bool SendControlCommand(const std::string& runDir, const nlohmann::json& command,
                               nlohmann::json* answer, std::string* error, int timeoutMs = 10000) {
    return zeldaemon::SendControlCommand("zel-usb-simdriver", runDir, command, answer, error,
                                         timeoutMs);
}

}  // namespace simdriver
