// What zel-usb-driverd keeps of the names and the ranking the user gave, by card key (the
// USB serial): the device name, the channel names, where the device ranks among every
// device ever seen, and the include-device-name flag. Kept in the state file under
// "names", so that they survive a replug and a restart of the daemon.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace driverd {

struct NamedDevice {
    std::optional<std::string> name;  // unset: the USB product name
    // The USB port the key was last seen at; a second device with the same serial at
    // another port is told apart by it.
    std::string port;
    std::map<unsigned, std::string> inputs, outputs;  // by channel index; unset: hardware name
};

struct KeptNames {
    std::uint32_t includeDeviceName = 0;
    // Every key that was ever present, the first ranked first; absent devices keep
    // their place, so a device plugged again comes back where it was.
    std::vector<std::string> order;
    std::map<std::string, NamedDevice> byKey;
};

// Reads the "names" member of a state file (none: nothing kept yet); false with the
// reason for a member this daemon did not write.
bool KeptNamesFromJson(const nlohmann::json& document, KeptNames* names, std::string* error);
// Adds the "names" member to a state file's document.
void AddKeptNamesToJson(const KeptNames& names, nlohmann::json* document);

}  // namespace driverd
