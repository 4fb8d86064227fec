// What `watch` compares to say which settings a notification changed: every setting
// zel-usb-ctl shows, read into one snapshot keyed the way `set` names it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CtlDriver.h"

namespace ctl {

// One setting as `get` names it: its JSON description (setting, and where it applies:
// device serial, direction, channel) with its value, and the words of the line for people.
struct WatchedSetting {
    json event;        // {"setting", ["direction", "device_serial", "channel"], "value"}
    std::string text;  // rate 44.1 kHz (manual) / channel-name --input A1 0 "Vox"
};

struct SettingsSnapshot {
    std::map<std::string, WatchedSetting> settings;  // by key, e.g. "device-name\nA1"
    std::map<std::string, std::string> deviceNames;  // serial to name
};

// Nothing when the device list cannot be read (the driver went away).
std::optional<SettingsSnapshot> ReadSnapshot(CDrv& drv);

// The settings of `after` that hold another value than in `before`. A setting that exists
// in only one of them came or went with its device and is left to the device lines; so is
// the order when the devices themselves changed.
std::vector<WatchedSetting> ChangedSettings(const SettingsSnapshot& before,
                                            const SettingsSnapshot& after);

// The serial number within a device interface name "usb#vid_...&pid_...#SERIAL#{class}";
// empty when the name has another form.
std::string SerialOfInterface(const std::string& interfaceName);

}  // namespace ctl
