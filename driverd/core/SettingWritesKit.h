// What the settings writes share: reading and writing records, outcomes, the settings
// keys and the depth ranges. Internal to SettingWrites*.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "daemon/core/DriverBackend.h"
#include "daemon/core/RecordBytes.h"
#include "wire/NotificationCodes.h"

namespace driverd::settings {

using zeldaemon::Outcome;
using zeldaemon::Read;
using zeldaemon::Request;
using zeldaemon::Write;

inline bool AllZero(const std::uint8_t (&bytes)[4]) {
    return std::all_of(std::begin(bytes), std::end(bytes), [](std::uint8_t b) { return b == 0; });
}

constexpr Outcome Ok() { return {0, 0}; }
constexpr Outcome Changed() { return {0, wire::kEventConfigurationChanged}; }
constexpr Outcome Refuse(std::uint32_t status) { return {status, 0}; }

constexpr const char* kForceRate = "clock.force-rate";
constexpr const char* kForceQuantum = "clock.force-quantum";
constexpr const char* kMaxQuantum = "clock.max-quantum";

// The depths the buffer page offers for ASIO and WDM.
constexpr std::uint32_t kAudioMinimumUs = 1000;
constexpr std::uint32_t kAudioMaximumUs = 80000;
// The stream depth: none up to 8 ms of headroom, in steps of the USB packet interval
// (the full-speed one when the card does not say, a multiple of the high-speed one).
constexpr std::uint32_t kStreamMaximumUs = 8000;
constexpr std::uint32_t kFallbackStepUs = 1000;

// A quantum's length in microseconds, rounded up: the panel's sample count is then exact.
inline std::uint32_t UsOf(std::uint32_t frames, std::uint32_t rate) {
    if (frames == 0 || rate == 0) return 0;
    return static_cast<std::uint32_t>((std::uint64_t{frames} * 1000000 + rate - 1) / rate);
}

}  // namespace driverd::settings
