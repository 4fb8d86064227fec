// What the kernel tells about a USB audio card's streams in /proc/asound/cardN/stream0:
// the rates and channel counts each direction offers, the USB packet interval (the step
// of the stream depth), and whether a direction is streaming now.
//
//   std::string error;
//   auto info = driverd::ReadStream0("/proc", 7, &error);   // root injectable for tests
//   if (info) { info->OfferedRates(); info->playback.channels; info->StepUs(); }
//
// The parser takes any text: unknown lines are ignored, numbers out of range and
// malformed rate lines make the text refused with a reason, never a crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace driverd {

struct StreamDirection {
    bool present = false;   // the card has this direction
    unsigned channels = 0;  // the largest count over its alternate settings
    // The discrete rates of every alternate setting, ascending and unique; a continuous
    // range is kept as its bounds instead.
    std::vector<unsigned> rates;
    unsigned continuousMin = 0, continuousMax = 0;  // both 0: no continuous range
    unsigned packetIntervalUs = 0;  // the smallest over its alternate settings; 0 unknown
    bool running = false;           // "Status: Running"
    unsigned momentaryRate = 0;     // "Momentary freq" while running, else 0

    bool Offers(unsigned rate) const;
};

struct StreamInfo {
    std::string name;  // the first line: "<card> at usb-..., high speed : USB Audio"
    StreamDirection playback, capture;

    // The rates both present directions offer, ascending: the discrete ones, and for a
    // continuous range the common rates (44100 ... 384000) inside it.
    std::vector<unsigned> OfferedRates() const;
    // The stream depth's step: the USB packet interval (125 us high speed, 1000 us full
    // speed); 0 when the text does not say.
    unsigned StepUs() const;
    bool Running() const { return playback.running || capture.running; }
};

// Parses stream0's text; on failure returns nothing and says why in `error`.
std::optional<StreamInfo> ParseStream0(std::string_view text, std::string* error);
// Reads <procRoot>/asound/card<card>/stream0 and parses it.
std::optional<StreamInfo> ReadStream0(const std::string& procRoot, int card, std::string* error);

}  // namespace driverd
