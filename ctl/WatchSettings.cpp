/*
 * Reads every setting the control tool shows into one snapshot and compares two snapshots to find
 * what changed. ReadSnapshot lists the devices first and gives up when that fails. It then reads
 * each setting through the driver and stores each one that could be read in a SnapshotBuilder,
 * keyed by a newline-joined key. ChangedSettings compares two snapshots key by key on their
 * "value" member alone. SerialOfInterface takes the serial out of a device interface name.
 */
#include "WatchSettings.h"

#include <set>

#include "CtlCommands.h"
#include "driver/BufferScale.h"

namespace ctl {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

class SnapshotBuilder {
public:
    // Stores or replaces the entry under `key`, so reading the same key twice keeps the last one.
    void Add(const std::string& key, json event, const std::string& text) {
        m_snapshot.settings[key] = {std::move(event), text};
    }
    // Puts the setting name in front of the human text. It skips unreadable readings, so their key
    // is simply absent and ChangedSettings, which compares only keys present in both snapshots,
    // reports nothing for them.
    void Add(const std::string& setting, const Reading& reading, const json& value,
             const std::string& text) {
        if (!reading.Ok()) return;  // unreadable now: compared again once it can be read
        Add(setting, {{"setting", setting}, {"value", value}}, setting + " " + text);
    }
    SettingsSnapshot& Snapshot() { return m_snapshot; }

private:
    SettingsSnapshot m_snapshot;
};

// A set, so two snapshots with the same devices in another order still compare equal.
std::set<std::string> Serials(const SettingsSnapshot& snapshot) {
    std::set<std::string> serials;
    for (const auto& [serial, name] : snapshot.deviceNames) serials.insert(serial);
    return serials;
}

}  // namespace

// Only a failed device list gives nullopt; a setting whose read fails is just left out of the
// snapshot.
std::optional<SettingsSnapshot> ReadSnapshot(CDrv& drv) {
    std::uint32_t status = 0;
    const std::vector<DeviceRow> devices = ReadDevices(drv, status);
    if (status != 0) return std::nullopt;
    SnapshotBuilder builder;
    json order = json::array();
    std::string orderText;
    for (const DeviceRow& row : devices) {
        const std::string serial = FieldString(row.record.SerialNumber);
        const std::string name = FieldString(row.record.DeviceName);
        builder.Snapshot().deviceNames[serial] = name;
        order.push_back(serial);
        orderText += " " + serial;
        // The newline in the key keeps each device's entry separate, e.g. "device-name\nA1" for
        // serial A1.
        builder.Add("device-name\n" + serial,
                    {{"setting", "device-name"}, {"device_serial", serial}, {"value", name}},
                    "device-name " + serial + " " + Quoted(name));
    }
    // The value is the serials in the order the driver listed them; the text reads e.g. "order A1
    // B2".
    builder.Add("order", {{"setting", "order"}, {"value", order}}, "order" + orderText);

    const Reading rate = ReadRate(drv);
    if (rate.Ok()) {
        json value = rate.value;
        // The compared value leaves out the "rates_hz" list, so a change in that list alone is not
        // reported as a rate change.
        value.erase("rates_hz");
        builder.Add("rate", rate, value, RateHuman(rate.value));
    }
    const Reading source = ReadClockSource(drv);
    // A null clock source gives no "clock-source" entry at all.
    if (source.Ok() && !source.value.is_null()) {
        const std::string name = source.value["name"].get<std::string>();
        builder.Add("clock-source", source, name, Quoted(name));
    }
    // Depths by their microseconds alone: the sample counts follow the rate.
    const auto depth = [&](const std::string& setting, const Reading& reading) {
        if (!reading.Ok()) return;
        const std::uint32_t us = reading.value["us"].get<std::uint32_t>();
        builder.Add(setting, reading, us, DepthMillisecondsText(us) + " ms");
    };
    depth("stream-depth", ReadStreamDepth(drv));
    // The asio and wdm entries come from the same call and differ only in its boolean argument.
    depth("asio-depth", ReadAudioDepth(drv, false, 0));
    depth("wdm-depth", ReadAudioDepth(drv, true, 0));
    const Reading include = ReadIncludeDeviceName(drv);
    if (include.Ok()) {
        const bool on = include.value.get<bool>();
        builder.Add("include-device-name", include, on, on ? "on" : "off");
    }
    for (const bool outputs : {false, true}) {
        const std::string direction = outputs ? "output" : "input";
        std::uint32_t channelsStatus = 0;
        for (const ChannelRow& row : ReadChannels(drv, outputs, channelsStatus)) {
            const std::string serial = FieldString(row.device.SerialNumber);
            const std::string name = FieldString(row.record.ChannelName);
            // Channel keys join direction, serial and channel number, e.g.
            // "channel-name\ninput\nA1\n0".
            builder.Add(
                "channel-name\n" + direction + "\n" + serial + "\n" + std::to_string(row.channel),
                {{"setting", "channel-name"},
                 {"direction", direction},
                 {"device_serial", serial},
                 {"channel", row.channel},
                 {"value", name}},
                "channel-name --" + direction + " " + serial + " " + std::to_string(row.channel) +
                    " " + Quoted(name));
        }
    }
    return std::move(builder.Snapshot());
}

std::vector<WatchedSetting> ChangedSettings(const SettingsSnapshot& before,
                                            const SettingsSnapshot& after) {
    // Compares the serials only, ignoring both order and names.
    const bool sameDevices = Serials(before) == Serials(after);
    std::vector<WatchedSetting> changed;
    for (const auto& [key, setting] : after.settings) {
        const auto old = before.settings.find(key);
        // Keys only in `after` are skipped here, and keys only in `before` are never visited.
        if (old == before.settings.end()) continue;
        // When devices came or went, the order necessarily differs, so it is not reported as a
        // setting change.
        if (key == "order" && !sameDevices) continue;
        // Only "value" is compared; a change in the human text alone is not a change.
        if (old->second.event["value"] != setting.event["value"]) changed.push_back(setting);
    }
    return changed;
}

// Returns the text between the second and third '#'. For "usb#vid_1&pid_2#AB12#{c}" that is
// "AB12". A name with fewer than three '#' gives an empty string.
std::string SerialOfInterface(const std::string& interfaceName) {
    const std::size_t first = interfaceName.find('#');
    if (first == std::string::npos) return {};
    const std::size_t second = interfaceName.find('#', first + 1);
    if (second == std::string::npos) return {};
    const std::size_t third = interfaceName.find('#', second + 1);
    if (third == std::string::npos) return {};
    return interfaceName.substr(second + 1, third - second - 1);
}

}  // namespace ctl
