// A fake USB audio card as the kernel shows it in files: /proc/asound/cardN/stream0 and
// the sysfs path from /sys/class/sound/cardN to its USB device (serial, ids, names).
// The roots are folders of the test, handed to the code under test in place of /proc and
// /sys.
#pragma once

#include <string>
#include <vector>

#include "support/pipewire/FakeCardState.h"

namespace zeltest {

struct FakeUsbCard {
    int number = 7;
    std::string serial = "ZF0001";  // empty: the device has no serial number
    std::string vendorId = "1234";
    std::string productId = "abcd";
    std::string manufacturer = "Zel Audio";
    std::string product = "Zel Fake USB";
    std::string portPath = "1-2";   // the USB device's name in sysfs (bus-port.port...)
    unsigned playbackChannels = 4;  // 0: no playback stream
    unsigned captureChannels = 2;   // 0: no capture stream
    std::vector<unsigned> rates{44100, 48000, 88200, 96000};
    unsigned packetIntervalUs = 125;  // 125: high speed, 1000: full speed
    zelfake::ClockState clock;        // the selector's first state
};

// The stream0 text the kernel prints for the card; `running` marks both directions as
// streaming at `rate`.
std::string Stream0Text(const FakeUsbCard& card, bool running, unsigned rate = 48000);

// Creates or replaces the card's files under `procRoot` (the stand-in for /proc) and
// `sysRoot` (for /sys); Remove deletes them again, as an unplug does.
void WriteCardTrees(const std::string& procRoot, const std::string& sysRoot,
                    const FakeUsbCard& card);
void RemoveCardTrees(const std::string& procRoot, const std::string& sysRoot, int number);

}  // namespace zeltest
