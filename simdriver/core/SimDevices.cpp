/*
 * Keeps the device list of a SimState. It plugs a device after checking the record limits and id
 * counters, unplugs devices, keeps rankings equal to list positions, and finds a device or
 * channel. PlugDevice makes every check before it changes anything, so a refused plug leaves the
 * state, counters included, as it was. Rankings are renumbered after each plug and unplug, so they
 * run from 0 to n-1 in list order. Lookups return pointers into the device vector, which a later
 * plug or unplug may move.
 */
#include "simdriver/core/SimDevices.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "wire/RecordText.h"
#include "wire/ZivuUsbRecords.h"

namespace simdriver {
namespace {

const char* const kSourceNames[] = {"Internal", "S/PDIF", "Word Clock"};

// Channel ids come from state.nextChannelId, which advances once per channel. Names count from 1,
// so a count of 2 with "In " gives "In 1" and "In 2".
std::vector<SimChannel> MakeChannels(SimState& state, int count, const char* hardwarePrefix,
                                     const char* namePrefix) {
    std::vector<SimChannel> channels;
    for (int i = 1; i <= count; ++i) {
        channels.push_back({state.nextChannelId++, hardwarePrefix + std::to_string(i),
                            namePrefix + std::to_string(i)});
    }
    return channels;
}

}  // namespace

// Accepts only 1 to 64 ASCII letters, digits, '-', '_' and '.': "SIM000001" passes, while "a b"
// and "" fail.
bool IsValidSerial(const std::string& serial) {
    if (serial.empty() || serial.size() > 64) return false;
    return std::all_of(serial.begin(), serial.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

std::size_t TotalInputs(const SimState& state) {
    std::size_t total = 0;
    for (const SimDevice& device : state.devices) total += device.inputs.size();
    return total;
}

std::size_t TotalOutputs(const SimState& state) {
    std::size_t total = 0;
    for (const SimDevice& device : state.devices) total += device.outputs.size();
    return total;
}

std::string PlugDevice(SimState& state, const PlugOptions& options, std::string* error) {
    // The empty string means refusal. A plugged serial is never empty, so callers can test for it.
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return std::string();
    };
    if (state.devices.size() >= kMaxDevices)
        return fail("the driver already has " + std::to_string(kMaxDevices) + " devices");
    // The sign check comes first so the casts below cannot turn a negative count into a huge one.
    if (options.inputs < 0 || options.outputs < 0)
        return fail("channel counts must not be negative");
    if (TotalInputs(state) + static_cast<std::size_t>(options.inputs) > kMaxChannelsPerDirection)
        return fail("more than 256 input channels in total");
    if (TotalOutputs(state) + static_cast<std::size_t>(options.outputs) > kMaxChannelsPerDirection)
        return fail("more than 256 output channels in total");
    if (options.sources < 1 || static_cast<std::size_t>(options.sources) > kMaxSources)
        return fail("a device offers 1 to 16 clock sources");
    // Ids are never handed out twice: the counters must not wrap.
    constexpr std::uint32_t kLastId = std::numeric_limits<std::uint32_t>::max();
    // nextDeviceId is never allowed to reach the maximum. For channels, with nextChannelId at the
    // maximum minus 3, two inputs and two outputs need 4 ids and are refused.
    if (state.nextDeviceId == kLastId ||
        kLastId - state.nextChannelId < static_cast<std::uint32_t>(options.inputs) +
                                            static_cast<std::uint32_t>(options.outputs))
        return fail("the driver has no ids left");

    std::uint32_t number = state.nextSerial;
    std::string serial = options.serial;
    if (serial.empty()) {
        // Skip generated serials that a device plugged by name already uses.
        do {
            char buffer[16];
            // The counter is taken modulo 1000000 to fit six digits. Number 1 gives "SIM000001",
            // and 1000001 gives the same serial again, which the loop skips if that serial is
            // still plugged.
            std::snprintf(buffer, sizeof buffer, "SIM%06u", number++ % 1000000u);
            serial = buffer;
        } while (FindDeviceBySerial(state, serial));
    } else {
        if (!IsValidSerial(serial))
            return fail("serial '" + serial + "' must be 1 to 64 letters, digits, '-', '_', '.'");
        if (FindDeviceBySerial(state, serial))
            return fail("a device with serial " + serial + " is already plugged");
        // A given serial still uses up one number, so the default names keep counting.
        ++number;
    }
    state.nextSerial = number;

    SimDevice device;
    device.id = state.nextDeviceId++;
    device.serial = serial;
    // `number - 1` is the number this plug used: with nextSerial 1 the serial is SIM000001 and the
    // name is "USB Audio 1".
    device.name = options.name.empty() ? "USB Audio " + std::to_string(number - 1) : options.name;
    // The limit leaves room for the record's NUL, the same bound the state file checks use.
    device.name = std::string(CutAtCharacterBoundary(device.name, ZIVU_NAME_SIZE - 1));
    device.inputs = MakeChannels(state, options.inputs, "Line In ", "In ");
    device.outputs = MakeChannels(state, options.outputs, "Line Out ", "Out ");
    for (int i = 0; i < options.sources; ++i) {
        // The first three sources take the fixed names and later ones are named "Source 4"
        // onwards; source ids start at 1.
        std::string name = i < 3 ? kSourceNames[i] : "Source " + std::to_string(i + 1);
        // The context is the driver's own value; tie it to the device so that a selection
        // sent for the wrong device is noticed.
        device.sources.push_back(
            {device.id ^ 0x5C000000u, static_cast<std::uint32_t>(i + 1), name});
    }
    // Renumbering first gives the existing devices rankings 0 to n-1, so the new device, ranked n,
    // goes last.
    RenumberRankings(state);
    device.ranking = static_cast<std::uint32_t>(state.devices.size());
    state.devices.push_back(std::move(device));
    return serial;
}

bool UnplugDevice(SimState& state, const std::string& serial) {
    auto it = std::find_if(state.devices.begin(), state.devices.end(),
                           [&](const SimDevice& d) { return d.serial == serial; });
    if (it == state.devices.end()) return false;
    state.devices.erase(it);
    // Closes the gap: rankings 0, 1, 2 with 1 unplugged become 0, 1.
    RenumberRankings(state);
    return true;
}

void SortByRanking(SimState& state) {
    // The sort is stable, so devices with equal rankings keep their list order.
    std::stable_sort(state.devices.begin(), state.devices.end(),
                     [](const SimDevice& a, const SimDevice& b) { return a.ranking < b.ranking; });
}

// Rankings 5, 2, 2 become positions: the two 2s take 0 and 1 in their former order, and the 5
// takes 2.
void RenumberRankings(SimState& state) {
    SortByRanking(state);
    for (std::size_t i = 0; i < state.devices.size(); ++i)
        state.devices[i].ranking = static_cast<std::uint32_t>(i);
}

SimDevice* FindDevice(SimState& state, std::uint32_t id) {
    for (SimDevice& device : state.devices)
        if (device.id == id) return &device;
    return nullptr;
}

SimDevice* FindDeviceBySerial(SimState& state, const std::string& serial) {
    for (SimDevice& device : state.devices)
        if (device.serial == serial) return &device;
    return nullptr;
}

// Inputs are searched before outputs within each device. The flag is true for an output, and the
// index is the channel's place in its list. An empty ChannelRef means no match.
ChannelRef FindChannel(SimState& state, std::uint32_t id) {
    for (SimDevice& device : state.devices) {
        for (std::uint32_t i = 0; i < device.inputs.size(); ++i)
            if (device.inputs[i].id == id) return {&device, &device.inputs[i], false, i};
        for (std::uint32_t i = 0; i < device.outputs.size(); ++i)
            if (device.outputs[i].id == id) return {&device, &device.outputs[i], true, i};
    }
    return {};
}

}  // namespace simdriver
