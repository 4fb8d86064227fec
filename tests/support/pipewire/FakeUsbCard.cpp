/*
 * Writes the files a kernel shows for a USB audio card into folders the test passes in place of
 * /proc and /sys, and deletes them again on unplug. Stream0Text builds the stream0 text from one
 * Direction block for each direction that has channels. WriteCardTrees builds the sysfs chain: a
 * device folder with its descriptor strings, an interface folder holding sound/cardN, a device
 * link back to the interface, and a class/sound entry linking to the card. RemoveCardTrees follows
 * that class link to find the device folder, so it relies on the layout WriteCardTrees makes.
 */
#include "support/pipewire/FakeUsbCard.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zeltest {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Replaced atomically, as a reader must never see half a file.
void ReplaceText(const fs::path& path, const std::string& text) {
    // The temporary file sits beside the target, so the rename stays in one folder and replaces
    // the old file in one step.
    const fs::path temporary = path.string() + ".new";
    WriteText(temporary, text);
    fs::rename(temporary, path);
}

// The Interface, Altset, Packet Size and Momentary freq lines appear only while running; the rates
// are joined with commas, e.g. 44100, 48000, 88200, 96000.
std::string Direction(const FakeUsbCard& card, bool playback, bool running, unsigned rate) {
    const unsigned channels = playback ? card.playbackChannels : card.captureChannels;
    std::ostringstream out;
    out << "\n" << (playback ? "Playback" : "Capture") << ":\n";
    out << "  Status: " << (running ? "Running" : "Stop") << "\n";
    if (running)
        out << "    Interface = " << (playback ? 1 : 2) << "\n    Altset = 1\n"
            << "    Packet Size = 104\n    Momentary freq = " << rate << " Hz (0x6.0000)\n";
    out << "  Interface " << (playback ? 1 : 2) << "\n    Altset 1\n    Format: S32_LE\n"
        << "    Channels: " << channels << "\n"
        << "    Endpoint: 0x" << (playback ? "01 (1 OUT)" : "82 (2 IN)") << " (ASYNC)\n"
        << "    Rates: ";
    for (std::size_t i = 0; i < card.rates.size(); ++i) out << (i ? ", " : "") << card.rates[i];
    out << "\n    Data packet interval: " << card.packetIntervalUs << " us\n    Bits: 24\n";
    return out.str();
}

fs::path UsbDeviceDir(const std::string& sysRoot, const FakeUsbCard& card) {
    return fs::path(sysRoot) / "devices/pci0000:00/0000:00:14.0/usb1" / card.portPath;
}

}  // namespace

std::string Stream0Text(const FakeUsbCard& card, bool running, unsigned rate) {
    // The bus address takes the part of portPath after its first dash, so "1-2" gives
    // "usb-0000:00:14.0-2". A portPath with no dash is used whole, since npos + 1 is 0. An
    // interval of 1000 us or more is labelled full speed.
    std::string text = card.manufacturer + " " + card.product + " at usb-0000:00:14.0-" +
                       card.portPath.substr(card.portPath.find('-') + 1) + ", " +
                       (card.packetIntervalUs >= 1000 ? "full" : "high") + " speed : USB Audio\n";
    if (card.playbackChannels > 0) text += Direction(card, true, running, rate);
    if (card.captureChannels > 0) text += Direction(card, false, running, rate);
    return text;
}

void WriteCardTrees(const std::string& procRoot, const std::string& sysRoot,
                    const FakeUsbCard& card) {
    const std::string name = "card" + std::to_string(card.number);
    const fs::path proc = fs::path(procRoot) / "asound" / name;
    WriteText(proc / "id", card.product + "\n");
    ReplaceText(proc / "stream0", Stream0Text(card, false));

    // The real layout: the class entry links to the card below the USB interface, whose
    // parent is the USB device with the descriptor strings.
    const fs::path usb = UsbDeviceDir(sysRoot, card);
    const fs::path interface = usb / (card.portPath + ":1.0");
    const fs::path cardDir = interface / "sound" / name;
    fs::create_directories(cardDir);
    WriteText(usb / "idVendor", card.vendorId + "\n");
    WriteText(usb / "idProduct", card.productId + "\n");
    WriteText(usb / "manufacturer", card.manufacturer + "\n");
    WriteText(usb / "product", card.product + "\n");
    if (!card.serial.empty()) WriteText(usb / "serial", card.serial + "\n");
    WriteText(cardDir / "number", std::to_string(card.number) + "\n");
    const fs::path device = cardDir / "device";
    // Removed first because creating a symlink where an entry already exists throws, and
    // WriteCardTrees may run again for the same card.
    fs::remove(device);
    fs::create_directory_symlink("../..", device);
    const fs::path classEntry = fs::path(sysRoot) / "class/sound" / name;
    fs::create_directories(classEntry.parent_path());
    fs::remove(classEntry);
    // The target is relative, e.g.
    // ../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/sound/card7 for card 7 on port 1-2,
    // so it resolves inside sysRoot.
    fs::create_directory_symlink(fs::relative(cardDir, classEntry.parent_path()), classEntry);
}

void RemoveCardTrees(const std::string& procRoot, const std::string& sysRoot, int number) {
    const std::string name = "card" + std::to_string(number);
    const fs::path classEntry = fs::path(sysRoot) / "class/sound" / name;
    std::error_code ignored;
    // Resolved before the link is removed. If the link is missing, canonical fails into `ignored`,
    // cardDir stays empty and only the proc folder is deleted.
    const fs::path cardDir = fs::canonical(classEntry, ignored);
    fs::remove(classEntry, ignored);
    // The USB device folder holds the interface that holds the card.
    if (!cardDir.empty())
        fs::remove_all(cardDir.parent_path().parent_path().parent_path(), ignored);
    fs::remove_all(fs::path(procRoot) / "asound" / name, ignored);
}

}  // namespace zeltest
