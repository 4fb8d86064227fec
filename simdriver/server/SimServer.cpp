/*
 * Runs the generic daemon server under the name zel-usb-simdriver, with a factory that builds a
 * SimDriverCore from the saved JSON state when there is one.
 */
#include "simdriver/server/SimServer.h"

#include "simdriver/core/StateJson.h"

namespace simdriver {
namespace {

std::unique_ptr<zeldaemon::DriverCore> MakeCore(const nlohmann::json* saved, std::string* error) {
    SimState state;
    // Without saved state the core starts from a default SimState. Invalid state yields nullptr,
    // with the reason in `error`.
    if (saved && !StateFromJson(*saved, &state, error)) return nullptr;
    return std::make_unique<SimDriverCore>(std::move(state));
}

}  // namespace

SimServer::SimServer(ServerOptions options)
    : DaemonServer({"zel-usb-simdriver", MakeCore}, std::move(options)) {}

void SimServer::WithCore(const std::function<void(SimDriverCore&)>& change) {
    // Every core this server makes is a SimDriverCore.
    DaemonServer::WithCore(
        [&](zeldaemon::DriverCore& core) { change(static_cast<SimDriverCore&>(core)); });
}

}  // namespace simdriver
