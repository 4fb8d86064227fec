// Who a sound card is, from sysfs: the USB device above /sys/class/sound/cardN gives the
// serial number, vendor and product ids and names. The key identifies the device across
// replugs and restarts: its serial, or "vid:pid@port" (e.g. "1234:abcd@1-2.3") when it
// has none, so the same model in another port is another device.
//
//   std::string error;
//   auto usb = driverd::ReadUsbIdentity("/sys", 7, &error);  // root injectable for tests
//   if (usb) use(usb->key, usb->vendorId, usb->product);
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace driverd {

struct UsbIdentity {
    std::string key;
    std::string serial;  // empty: the device has no serial number; odd bytes become '_'
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string manufacturer;  // may be empty
    std::string product;       // may be empty
    std::string portPath;      // the USB device's sysfs name: bus-port[.port...]
};

// Nothing, with the reason in `error`, when the card is absent or not on USB.
std::optional<UsbIdentity> ReadUsbIdentity(const std::string& sysRoot, int card,
                                           std::string* error);

}  // namespace driverd
