// The audio settings the user chose, as zel-usb-driverd keeps them in its state file: the
// one source of truth that is put into effect again whenever PipeWire or a card comes back.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace driverd {

struct ChosenSettings {
    std::uint32_t rateMode = 0;  // 0 manual, 1 automatic (PipeWire picks)
    std::uint32_t rate = 0;      // Hz forced in manual mode; 0 none
    std::uint32_t clockMaster = 0;
    std::uint32_t asioUs = 0;  // 0: none chosen
    std::uint32_t wdmUs = 0;
    struct Device {
        std::uint32_t streamUs = 0;  // 0: none chosen
        std::string clockSource;     // the preferred source's name; empty: none
        bool operator==(const Device&) const = default;
    };
    std::map<std::string, Device> devices;  // by card key (the USB serial)
};

// Nothing, with the reason, for a part that is not one this daemon wrote.
bool ChosenSettingsFromJson(const nlohmann::json& part, ChosenSettings* settings,
                            std::string* error);
nlohmann::json ChosenSettingsToJson(const ChosenSettings& settings);

}  // namespace driverd
