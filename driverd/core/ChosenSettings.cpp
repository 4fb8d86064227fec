// The chosen settings as the state file's "settings" part.
#include "driverd/core/ChosenSettings.h"

#include <stdexcept>

namespace driverd {

using nlohmann::json;

// Parses into a local copy and assigns *settings only after every check passes, so a refused part
// leaves the caller's settings as they were. A missing member reads as 0 or empty. A member of the
// wrong JSON type makes value() throw, and the catch reports it through error the same way as the
// range checks.
bool ChosenSettingsFromJson(const json& part, ChosenSettings* settings, std::string* error) {
    try {
        if (!part.is_object()) throw std::runtime_error("\"settings\" is not an object");
        ChosenSettings chosen;
        chosen.rateMode = part.value("rate_mode", 0u);
        chosen.rate = part.value("rate_hz", 0u);
        chosen.clockMaster = part.value("clock_master", 0u);
        chosen.asioUs = part.value("asio_us", 0u);
        chosen.wdmUs = part.value("wdm_us", 0u);
        // Only the two mode fields are range-checked; rate and the depths accept any 32-bit value,
        // and 0 means none chosen.
        if (chosen.rateMode > 1) throw std::runtime_error("rate_mode is neither 0 nor 1");
        if (chosen.clockMaster > 1) throw std::runtime_error("clock_master is neither 0 nor 1");
        const json devices = part.value("devices", json::object());
        if (!devices.is_object()) throw std::runtime_error("settings \"devices\" is not an object");
        // Each entry must be an object: value() on anything else throws, which refuses the whole
        // part.
        for (const auto& [key, entry] : devices.items()) {
            ChosenSettings::Device device;
            device.streamUs = entry.value("stream_us", 0u);
            device.clockSource = entry.value("clock_source", std::string());
            chosen.devices.emplace(key, std::move(device));
        }
        *settings = std::move(chosen);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

json ChosenSettingsToJson(const ChosenSettings& settings) {
    json devices = json::object();
    // A device equal to a default Device (0 and empty) is left out, so a device with nothing
    // chosen adds no entry. Reading the part back yields the same defaults for it.
    for (const auto& [key, device] : settings.devices)
        if (device != ChosenSettings::Device{})
            devices[key] = {{"stream_us", device.streamUs}, {"clock_source", device.clockSource}};
    return {{"rate_mode", settings.rateMode},
            {"rate_hz", settings.rate},
            {"clock_master", settings.clockMaster},
            {"asio_us", settings.asioUs},
            {"wdm_us", settings.wdmUs},
            {"devices", devices}};
}

}  // namespace driverd
