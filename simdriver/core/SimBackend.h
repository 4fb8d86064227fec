// The simulation behind the shared protocol host: the simulated devices and settings,
// the request handlers that answer from them, and the commands that plug, unplug and
// steer them.
#pragma once

#include <string>

#include "daemon/core/DriverBackend.h"
#include "simdriver/core/SimDevices.h"
#include "simdriver/core/SimState.h"

namespace simdriver {

class SimBackend final : public zeldaemon::DriverBackend {
public:
    explicit SimBackend(SimState state = {}) : m_state(std::move(state)) {}

    const SimState& State() const { return m_state; }
    SimState& MutableState() { return m_state; }

    zeldaemon::Outcome Handle(zeldaemon::Request& request) override;
    std::vector<zeldaemon::DeviceEntry> Devices() const override;
    nlohmann::json Persistent() const override;
    std::optional<nlohmann::json> Command(const std::string& name,
                                          const nlohmann::json& command) override;

    // Each returns false with the reason in `error` when refused.
    bool Plug(const PlugOptions& options, std::string* serial, std::string* error);
    bool Unplug(const std::string& serial, std::string* error);
    void SetStreaming(bool streaming);
    void SetDropouts(std::uint32_t count);
    void SetVersion(std::uint8_t interfaceMajor, std::uint8_t interfaceMinor);
    void SetDriverVersion(std::uint8_t major, std::uint8_t minor, std::uint32_t build);

private:
    SimState m_state;
};

}  // namespace simdriver
