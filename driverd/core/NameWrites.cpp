// The writes zel-usb-driverd keeps for itself: device names and ranking, channel names and
// the include-device-name flag. They change nothing in PipeWire (a running node's name
// cannot be changed from outside); the panel and zel-usb-ctl show them, and the state file
// keeps them by card key.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "daemon/core/RecordBytes.h"
#include "driverd/core/LinuxAudioBackend.h"
#include "wire/NotificationCodes.h"
#include "wire/RecordText.h"
#include "wire/ZivuUsbRecords.h"

namespace driverd {
namespace {

using zeldaemon::Outcome;
using zeldaemon::Read;

std::uint32_t IdIn(const std::uint8_t (&preserved)[4]) {
    std::uint32_t id;
    std::memcpy(&id, preserved, sizeof id);
    return id;
}

// A name field as it is stored: the text up to its NUL, at most 39 bytes, cut at a
// character boundary.
template <std::size_t N>
std::string StoredName(const char (&field)[N]) {
    return std::string(CutAtCharacterBoundary(FieldText(field), N - 1));
}

// True when every byte the daemon keeps for itself came back as it was handed out: the
// panel writes back the record it read, changed in the name and ranking alone.
bool PreservedBytesMatch(const _ZEL_USB_DEVICE_PROPERTIES& sent,
                         const _ZEL_USB_DEVICE_PROPERTIES& expected) {
    if (std::memcmp(sent.Preserved0, expected.Preserved0, sizeof sent.Preserved0) != 0 ||
        std::memcmp(sent.Preserved1, expected.Preserved1, sizeof sent.Preserved1) != 0)
        return false;
    const std::size_t tail = offsetof(_ZEL_USB_DEVICE_PROPERTIES, SerialNumber) +
                             FieldText(expected.SerialNumber).size() + 1;
    if (tail >= sizeof sent) return true;
    return std::memcmp(reinterpret_cast<const std::uint8_t*>(&sent) + tail,
                       reinterpret_cast<const std::uint8_t*>(&expected) + tail,
                       sizeof sent - tail) == 0;
}

bool PreservedBytesMatch(const _ZEL_USB_CHANNEL_PROPERTIES& sent,
                         const _ZEL_USB_CHANNEL_PROPERTIES& expected) {
    return std::memcmp(sent.Preserved0, expected.Preserved0, sizeof sent.Preserved0) == 0 &&
           sent.DeviceId == expected.DeviceId &&
           std::memcmp(sent.Preserved1, expected.Preserved1, sizeof sent.Preserved1) == 0;
}

}  // namespace

std::string LinuxAudioBackend::DeviceName(const Present& device) const {
    const auto named = m_names.byKey.find(device.card.key);
    if (named != m_names.byKey.end() && named->second.name) return *named->second.name;
    return device.card.product.empty() ? device.card.key : device.card.product;
}

std::string LinuxAudioBackend::HardwareName(const ChannelRef& channel) {
    return std::string(channel.output ? "Output " : "Input ") + std::to_string(channel.index + 1);
}

std::string LinuxAudioBackend::ChannelName(const ChannelRef& channel) const {
    const auto named = m_names.byKey.find(channel.device->card.key);
    if (named != m_names.byKey.end()) {
        const auto& names = channel.output ? named->second.outputs : named->second.inputs;
        if (const auto it = names.find(channel.index); it != names.end()) return it->second;
    }
    return HardwareName(channel);
}

void LinuxAudioBackend::Rank(const std::string& key) {
    if (std::find(m_names.order.begin(), m_names.order.end(), key) == m_names.order.end())
        m_names.order.push_back(key);
    auto rank = [&](const Present& p) {
        return std::find(m_names.order.begin(), m_names.order.end(), p.card.key) -
               m_names.order.begin();
    };
    std::stable_sort(m_present.begin(), m_present.end(),
                     [&](const Present& a, const Present& b) { return rank(a) < rank(b); });
}

// Puts the device at `position` among the present devices: before the one that holds it
// now, or after the last. A client that writes every device's new position, one record
// after the other, ends with exactly that order. False when nothing moved.
bool LinuxAudioBackend::MoveInRanking(const std::string& key, std::uint32_t position) {
    std::vector<std::string> others;
    for (const Present& p : m_present)
        if (p.card.key != key) others.push_back(p.card.key);
    if (others.empty()) return false;
    std::vector<std::string>& order = m_names.order;
    const std::vector<std::string> before = order;
    order.erase(std::remove(order.begin(), order.end(), key), order.end());
    if (position < others.size()) {
        order.insert(std::find(order.begin(), order.end(), others[position]), key);
    } else {
        order.insert(std::find(order.begin(), order.end(), others.back()) + 1, key);
    }
    Rank(key);
    return order != before;
}

Outcome LinuxAudioBackend::SetIncludeDeviceName(const std::uint8_t* in) {
    const auto flag = Read<std::uint32_t>(in);
    if (flag == m_names.includeDeviceName) return {0, 0};
    m_names.includeDeviceName = flag;
    return {0, wire::kEventConfigurationChanged};
}

// Stores the name and the ranking of the device the record identifies. A ranking change
// reorders the device and channel lists (code 2); a name alone is code 3.
Outcome LinuxAudioBackend::SetDeviceProperties(const std::uint8_t* in) {
    const auto record = Read<_ZEL_USB_DEVICE_PROPERTIES>(in);
    const Present* device = FindDevice(IdIn(record.Preserved0));
    if (!device) return {ENODEV, 0};
    _ZEL_USB_DEVICE_PROPERTIES expected;
    WriteDeviceRecord(*device, reinterpret_cast<std::uint8_t*>(&expected));
    if (!PreservedBytesMatch(record, expected)) return {EINVAL, 0};

    const std::string key = device->card.key;
    std::int32_t event = 0;
    const std::string name = StoredName(record.DeviceName);
    if (name != DeviceName(*device)) {
        m_names.byKey[key].name = name;
        event = wire::kEventConfigurationChanged;
    }
    if (record.Ranking != expected.Ranking && MoveInRanking(key, record.Ranking))
        event = wire::kEventDevicesChanged;  // `device` has moved
    return {0, event};
}

Outcome LinuxAudioBackend::SetChannelProperties(const std::uint8_t* in) {
    const auto record = Read<_ZEL_USB_CHANNEL_PROPERTIES>(in);
    const ChannelRef channel = FindChannel(IdIn(record.Preserved0));
    if (!channel.device) return {ENODEV, 0};
    _ZEL_USB_CHANNEL_PROPERTIES expected;
    WriteChannelRecord(channel, reinterpret_cast<std::uint8_t*>(&expected));
    if (!PreservedBytesMatch(record, expected)) return {EINVAL, 0};

    const std::string name = StoredName(record.ChannelName);
    if (name == ChannelName(channel)) return {0, 0};
    NamedDevice& named = m_names.byKey[channel.device->card.key];
    auto& names = channel.output ? named.outputs : named.inputs;
    // The hardware name is the default: a channel named so again follows it.
    if (name == HardwareName(channel)) {
        names.erase(channel.index);
    } else {
        names[channel.index] = name;
    }
    return {0, wire::kEventConfigurationChanged};
}

}  // namespace driverd
