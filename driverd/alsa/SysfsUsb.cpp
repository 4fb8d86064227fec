#include "driverd/alsa/SysfsUsb.h"

#include <charconv>
#include <filesystem>
#include <fstream>

namespace driverd {
namespace {

namespace fs = std::filesystem;

// A sysfs attribute's first line without trailing blanks; descriptor strings are short.
std::optional<std::string> ReadAttribute(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string line;
    std::getline(file, line);
    if (line.size() > 255) line.resize(255);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

bool ParseHexId(const std::string& text, std::uint16_t* id) {
    if (text.size() != 4) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + 4, *id, 16);
    return error == std::errc() && end == text.data() + 4;
}

// The serial travels in device-interface entry names (fields split by '#', a file name)
// and in a terminal: a device may report any bytes, so only printable ASCII other than
// '/', '#' and '\\' is kept, anything else becomes '_'.
std::string SafeSerial(std::string serial) {
    for (char& c : serial)
        if (c < 0x21 || c > 0x7E || c == '/' || c == '#' || c == '\\') c = '_';
    return serial;
}

}  // namespace

std::optional<UsbIdentity> ReadUsbIdentity(const std::string& sysRoot, int card,
                                           std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    const fs::path device =
        fs::path(sysRoot) / "class/sound" / ("card" + std::to_string(card)) / "device";
    std::error_code failed;
    // The card's device is the USB interface; its parent is the USB device.
    const fs::path interface = fs::canonical(device, failed);
    if (failed) return fail("card " + std::to_string(card) + " is not in " + sysRoot);
    const fs::path usb = interface.parent_path();

    UsbIdentity identity;
    const auto vendor = ReadAttribute(usb / "idVendor");
    const auto product = ReadAttribute(usb / "idProduct");
    if (!vendor || !product) return fail("card " + std::to_string(card) + " is not a USB device");
    if (!ParseHexId(*vendor, &identity.vendorId) || !ParseHexId(*product, &identity.productId))
        return fail("card " + std::to_string(card) + " has bad USB ids: " + *vendor + ":" +
                    *product);
    identity.serial = SafeSerial(ReadAttribute(usb / "serial").value_or(""));
    identity.manufacturer = ReadAttribute(usb / "manufacturer").value_or("");
    identity.product = ReadAttribute(usb / "product").value_or("");
    identity.portPath = usb.filename().string();
    identity.key = !identity.serial.empty() ? identity.serial
                                            : *vendor + ":" + *product + "@" + identity.portPath;
    return identity;
}

}  // namespace driverd
