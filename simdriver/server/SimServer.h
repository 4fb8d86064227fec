// The substitute driver's server: the shared daemon server over the simulation. The
// daemon runs it on its main thread; the in-process test fixture on a thread of its own.
#pragma once

#include <functional>

#include "daemon/server/DaemonServer.h"
#include "simdriver/core/SimDriverCore.h"

namespace simdriver {

using zeldaemon::ServerOptions;
using zeldaemon::StartResult;

class SimServer : public zeldaemon::DaemonServer {
public:
    explicit SimServer(ServerOptions options);

    // Runs `change` on the state machine under the server's lock and returns once it is
    // saved.
    void WithCore(const std::function<void(SimDriverCore&)>& change);
};

}  // namespace simdriver
