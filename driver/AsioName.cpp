/*
 * Builds an ASIO channel display name, and cuts UTF-8 text to a number of code points without
 * splitting one.
 */
#include "AsioName.h"

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view LeftCodePoints(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    // Each pass keeps one lead byte and its continuation bytes; with "é" (two bytes) and count 1,
    // end reaches 2.
    for (std::size_t kept = 0; kept < count && end < text.size(); ++kept) {
        ++end;
        while (end < text.size() && IsContinuationByte(text[end])) ++end;
    }
    return text.substr(0, end);
}

std::string AsioDisplayNameUtf8(std::string_view deviceName, std::string_view channelName,
                                bool includeDeviceName) {
    std::string name;
    if (includeDeviceName) {
        name.append(deviceName);
        name.append(" - ");
    }
    name.append(channelName);
    return std::string(LeftCodePoints(name, kAsioDisplayNameCharacters));
}
