// The EventCode values of _DRIVER_NOTIFICATION that mean something to the panel. The
// driver may queue others; they are read and dropped.
#pragma once

#include <cstdint>

namespace wire {

// Devices came, went or were re-ranked.
constexpr std::int32_t kEventDevicesChanged = 2;
// Any other change of configuration (names, buffers, rates, clock).
constexpr std::int32_t kEventConfigurationChanged = 3;

// Whether a notification asks the panel to reload its pages: the panel treats both
// change codes alike.
constexpr bool IsChangeNotification(std::int32_t eventCode) {
    return eventCode == kEventDevicesChanged || eventCode == kEventConfigurationChanged;
}

}  // namespace wire
