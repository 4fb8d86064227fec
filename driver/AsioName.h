// The name under which ASIO hosts show a channel: the channel name, optionally led by its
// device's name and " - ", cut to the host's 32 characters. Works on UTF-8 text, the
// records' encoding here; Qt-free, so that the panel and zel-usb-ctl follow one rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest a display name may be, in characters.
constexpr std::size_t kAsioDisplayNameCharacters = 32;

// The first `count` characters (code points) of UTF-8 `text`; a character is kept or
// dropped whole. A stray byte that starts no sequence counts as one character.
std::string_view LeftCodePoints(std::string_view text, std::size_t count);

std::string AsioDisplayNameUtf8(std::string_view deviceName, std::string_view channelName,
                                bool includeDeviceName);
