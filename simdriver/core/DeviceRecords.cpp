/*
 * Builds the device, channel and clock-source records from the simulated items and checks records
 * sent back against freshly built ones. Device and channel records keep the item's id in
 * Preserved0 and a marker with item-dependent bytes in Preserved1. Device records also fill the
 * bytes after the serial's terminator with PatternByte values. The match functions rebuild the
 * record for the same item and compare just those bytes.
 */
#include "simdriver/core/DeviceRecords.h"

#include <cstring>

#include "wire/RecordText.h"

namespace simdriver {
namespace {

// PutWord and GetWord copy a 32-bit word in host byte order through memcpy, so the byte arrays
// need no alignment.
void PutWord(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

std::uint32_t GetWord(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Copies `text` into a fixed field with a terminating NUL; the rest stays zero.
template <std::size_t N>
void PutText(char (&field)[N], const std::string& text) {
    // Cutting at N - 1 keeps one byte free for the terminating NUL.
    std::size_t length = CutAtCharacterBoundary(text, N - 1).size();
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// Bytes the driver keeps for itself: a pattern that depends on the item, so that a
// record written back for the wrong item or with a changed byte is noticed.
std::uint8_t PatternByte(std::uint32_t id, std::size_t position) {
    // Example: id 1 at position 4 gives 31 + 28 + 91 = 150, that is 0x96; the mask keeps only the
    // low byte.
    return static_cast<std::uint8_t>((id * 31u + position * 7u + 0x5Bu) & 0xFFu);
}

std::size_t SerialTailStart(const SimDevice& device) {
    return offsetof(_ZEL_USB_DEVICE_PROPERTIES, SerialNumber) + device.serial.size() + 1;
}

}  // namespace

void FillDeviceRecord(const SimDevice& device, _ZEL_USB_DEVICE_PROPERTIES& record) {
    // Zeroing first makes the record reproducible, so rebuilding it in DevicePreservedBytesMatch
    // gives the same bytes.
    std::memset(&record, 0, sizeof record);
    PutWord(record.Preserved0, device.id);
    record.Ranking = device.ranking;
    std::memcpy(record.Preserved1, "ZELD", 4);
    for (std::size_t i = 4; i < sizeof record.Preserved1; ++i)
        record.Preserved1[i] = PatternByte(device.id, i);
    PutText(record.DeviceName, device.name);
    PutText(record.SerialNumber, device.serial);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    // Every byte from just past the serial's NUL to the end of the record gets the pattern,
    // indexed by its offset in the record.
    for (std::size_t i = SerialTailStart(device); i < sizeof record; ++i)
        bytes[i] = PatternByte(device.id, i);
}

void FillChannelRecord(const SimDevice& device, const SimChannel& channel, bool output,
                       std::uint32_t index, _ZEL_USB_CHANNEL_PROPERTIES& record) {
    std::memset(&record, 0, sizeof record);
    PutWord(record.Preserved0, channel.id);
    record.DeviceId = device.id;
    // Preserved1 holds a marker, the direction and the channel's index in two bytes, low byte
    // first. A record written back under another direction or position therefore no longer
    // matches.
    record.Preserved1[0] = 'C';
    record.Preserved1[1] = output ? 1 : 0;
    record.Preserved1[2] = static_cast<std::uint8_t>(index & 0xFF);
    record.Preserved1[3] = static_cast<std::uint8_t>(index >> 8);
    PutText(record.HardwareName, channel.hardwareName);
    PutText(record.ChannelName, channel.name);
}

void FillSyncModeInfo(const SimDevice& device, _DEVICE_SYNC_MODE_INFO& info) {
    std::memset(&info, 0, sizeof info);
    info.DeviceId = device.id;
    auto fillEntry = [](const SimClockSource& source, _SYNC_MODE_ENTRY& entry) {
        entry.SourceContext = source.context;
        entry.SourceId = source.id;
        PutText(entry.SourceName, source.name);
    };
    // A currentSource out of range leaves CurrentSource all zero instead of failing.
    if (device.currentSource < device.sources.size())
        fillEntry(device.sources[device.currentSource], info.CurrentSource);
    // At most ZIVU_MAX_SOURCES entries are listed, and SourceCount reports the clamped number.
    std::size_t count = std::min(device.sources.size(), ZIVU_MAX_SOURCES);
    info.SourceCount = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) fillEntry(device.sources[i], info.Sources[i]);
}

std::uint32_t DeviceIdOf(const _ZEL_USB_DEVICE_PROPERTIES& record) {
    return GetWord(record.Preserved0);
}

std::uint32_t ChannelIdOf(const _ZEL_USB_CHANNEL_PROPERTIES& record) {
    return GetWord(record.Preserved0);
}

// Only the two preserved arrays and the tail after the serial are compared, so fields outside
// those ranges may differ from what was handed out.
bool DevicePreservedBytesMatch(const _ZEL_USB_DEVICE_PROPERTIES& sent, const SimDevice& device) {
    _ZEL_USB_DEVICE_PROPERTIES expected;
    FillDeviceRecord(device, expected);
    if (std::memcmp(sent.Preserved0, expected.Preserved0, sizeof sent.Preserved0) != 0 ||
        std::memcmp(sent.Preserved1, expected.Preserved1, sizeof sent.Preserved1) != 0)
        return false;
    std::size_t tail = SerialTailStart(device);
    return std::memcmp(reinterpret_cast<const std::uint8_t*>(&sent) + tail,
                       reinterpret_cast<const std::uint8_t*>(&expected) + tail,
                       sizeof sent - tail) == 0;
}

bool ChannelPreservedBytesMatch(const _ZEL_USB_CHANNEL_PROPERTIES& sent, const SimDevice& device,
                                const SimChannel& channel, bool output, std::uint32_t index) {
    _ZEL_USB_CHANNEL_PROPERTIES expected;
    FillChannelRecord(device, channel, output, index, expected);
    // DeviceId is compared as well, so a channel record sent under another device is refused.
    return std::memcmp(sent.Preserved0, expected.Preserved0, sizeof sent.Preserved0) == 0 &&
           sent.DeviceId == expected.DeviceId &&
           std::memcmp(sent.Preserved1, expected.Preserved1, sizeof sent.Preserved1) == 0;
}

std::string StoredName(const char* field, std::size_t size) {
    // Cutting to size - 1 matches what PutText can store, so a name read back and handed out again
    // keeps the same bytes.
    return std::string(CutAtCharacterBoundary(FieldText(field, size), size - 1));
}

}  // namespace simdriver
