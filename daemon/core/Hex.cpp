/*
 * Turns bytes into lowercase hex text, two digits per byte with the high nibble first, and parses
 * such text back into bytes.
 */
#include "daemon/core/Hex.h"

namespace zeldaemon {

std::string ToHex(const std::uint8_t* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high four bits pick the first digit, so 0x3C gives '3' then 'c'.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

bool FromHex(const std::string& text, std::vector<std::uint8_t>* bytes) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> result;
    int high = -1;
    for (char c : text) {
        // Blanks may fall anywhere, even between the two digits of one byte, because `high` is
        // kept across them.
        if (c == ' ' || c == '\t' || c == '\n') continue;
        int value = nibble(c);
        if (value < 0) return false;
        if (high < 0) {
            high = value;
        } else {
            result.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // A digit left without its partner means an odd count; `bytes` is left untouched on this and
    // every other failure.
    if (high >= 0) return false;
    *bytes = std::move(result);
    return true;
}

}  // namespace zeldaemon
