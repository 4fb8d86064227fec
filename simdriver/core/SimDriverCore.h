// The substitute driver without sockets: the shared protocol host over the simulation.
// It answers each control request of a connection from the simulated state, keeps one
// notification queue per connection, signals registered events, injects faults and logs
// every request. Not thread-safe: the server and the fixtures serialise calls.
#pragma once

#include <cstdint>
#include <string>

#include "daemon/core/DriverCore.h"
#include "simdriver/core/SimBackend.h"
#include "simdriver/core/SimDevices.h"
#include "simdriver/core/SimState.h"

namespace simdriver {

using zeldaemon::ConnectionId;
using zeldaemon::kMaxLogEntries;
using zeldaemon::kMaxQueuedNotifications;
using zeldaemon::LogEntry;
using zeldaemon::ReplyInfo;
using zeldaemon::RequestLog;

class SimDriverCore : public zeldaemon::DriverCore {
public:
    // `logCapacity`: how many requests the log keeps (reserved up front).
    explicit SimDriverCore(SimState state = {}, std::size_t logCapacity = kMaxLogEntries)
        : SimDriverCore(Owning{}, new SimBackend(std::move(state)), logCapacity) {}

    SimBackend& Simulation() { return *m_sim; }
    const SimState& State() const { return m_sim->State(); }
    // For unusual set-ups; call ConfigurationChanged afterwards so that clients hear of it
    // and the state is saved.
    SimState& MutableState() { return m_sim->MutableState(); }

    // Control side. Each returns false with the reason in `error` when refused.
    bool Plug(const PlugOptions& options, std::string* serial, std::string* error) {
        return m_sim->Plug(options, serial, error);
    }
    bool Unplug(const std::string& serial, std::string* error) {
        return m_sim->Unplug(serial, error);
    }
    void SetStreaming(bool streaming) { m_sim->SetStreaming(streaming); }
    void SetDropouts(std::uint32_t count) { m_sim->SetDropouts(count); }
    void SetVersion(std::uint8_t interfaceMajor, std::uint8_t interfaceMinor) {
        m_sim->SetVersion(interfaceMajor, interfaceMinor);
    }
    void SetDriverVersion(std::uint8_t major, std::uint8_t minor, std::uint32_t build) {
        m_sim->SetDriverVersion(major, minor, build);
    }

private:
    // Takes over `sim`, which the base owns from then on. The tag keeps this apart from
    // the public constructor, which `{}` for the state must reach.
    struct Owning {};
    SimDriverCore(Owning, SimBackend* sim, std::size_t logCapacity)
        : DriverCore(std::unique_ptr<zeldaemon::DriverBackend>(sim), logCapacity), m_sim(sim) {}

    SimBackend* m_sim;
};

}  // namespace simdriver
