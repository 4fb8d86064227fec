// The control commands every driver daemon answers, as JSON documents: the daemon's
// control socket and the in-process test fixtures run them through here. A command is
// {"command": "notify", ...}; the answer {"ok": true, "result": ...} or
// {"ok": false, "error": "..."}. Commands the host does not know go to the backend.
#pragma once

#include <nlohmann/json.hpp>

#include "daemon/core/DriverCore.h"

namespace zeldaemon {

// Runs one command. Sets *quit for "quit" (the caller ends the server).
nlohmann::json ExecuteCommand(DriverCore& core, const nlohmann::json& command, bool* quit);

nlohmann::json LogToJson(const RequestLog& log);

}  // namespace zeldaemon
