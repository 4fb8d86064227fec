// Runs a daemon's server until SIGTERM or SIGINT, the way both driver daemons serve.
#pragma once

#include "daemon/server/DaemonServer.h"

namespace zeldaemon {

// Starts the server, reports "PROGRAM: serving SOCKET" on stderr and serves until a stop
// signal or a quit command. Returns the process status: 1 when the server cannot start
// (the reason on stderr), else 0.
int ServeUntilSignal(DaemonServer& server, const char* program);

}  // namespace zeldaemon
