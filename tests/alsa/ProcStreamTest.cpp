// The stream0 parser: the shapes cards print (discrete and continuous rates, several
// alternate settings, one direction only, full speed) and texts it must refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverd/alsa/ProcStream.h"
#include "support/TempDir.h"
#include "support/pipewire/FakeUsbCard.h"

namespace {

using driverd::ParseStream0;

// One sample of stream0 text and what the parser must make of it: offered is OfferedRates(),
// channels are per direction (0 where that section is absent), stepUs is StepUs() and running is
// Running().
struct Shape {
    const char* name;
    const char* text;
    std::vector<unsigned> offered;
    unsigned playbackChannels, captureChannels, stepUs;
    bool running;
    unsigned momentary;  // playback's, else capture's
};

// Worked cases: the continuous ranges 8000-96000 and 8000-192000 yield 44100, 48000, 88200 and
// 96000. With two altsets, playback has 4 channels (the larger of 4 and 2) and rates 44100 to
// 96000, capture has 44100, 48000 and 96000, and only those three common ones are offered. Full
// speed gives a 1000 us step, and a single running direction makes Running() true.
const Shape kShapes[] = {
    {"discrete",
     "Zel Audio KM-8 at usb-0000:00:14.0-2, high speed : USB Audio\n\n"
     "Playback:\n  Status: Stop\n  Interface 1\n    Altset 1\n    Format: S32_LE\n"
     "    Channels: 4\n    Endpoint: 0x01 (1 OUT) (ASYNC)\n"
     "    Rates: 44100, 48000, 88200, 96000\n    Data packet interval: 125 us\n"
     "    Bits: 24\n    Channel map: FL FR FC LFE\n\n"
     "Capture:\n  Status: Stop\n  Interface 2\n    Altset 1\n    Format: S32_LE\n"
     "    Channels: 2\n    Rates: 44100, 48000, 88200, 96000\n"
     "    Data packet interval: 125 us\n",
     {44100, 48000, 88200, 96000},
     4,
     2,
     125,
     false,
     0},
    {"continuous",
     "Some Card at usb-0000:00:14.0-1, high speed : USB Audio\n\n"
     "Playback:\n  Status: Stop\n  Interface 1\n    Altset 1\n    Channels: 2\n"
     "    Rates: 8000 - 96000 (continuous)\n    Data packet interval: 125 us\n\n"
     "Capture:\n  Status: Stop\n  Interface 2\n    Altset 1\n    Channels: 2\n"
     "    Rates: 8000 - 192000 (continuous)\n    Data packet interval: 125 us\n",
     {44100, 48000, 88200, 96000},
     2,
     2,
     125,
     false,
     0},
    {"two altsets: channels the largest, rates of both, offered to both directions",
     "Card at usb-0000:00:14.0-3, high speed : USB Audio\n\n"
     "Playback:\n  Status: Stop\n  Interface 1\n    Altset 1\n    Format: S32_LE\n"
     "    Channels: 4\n    Rates: 44100, 48000\n    Data packet interval: 125 us\n"
     "  Interface 1\n    Altset 2\n    Format: S16_LE\n    Channels: 2\n"
     "    Rates: 88200, 96000\n    Data packet interval: 125 us\n\n"
     "Capture:\n  Status: Stop\n  Interface 2\n    Altset 1\n    Channels: 6\n"
     "    Rates: 44100, 48000, 96000\n    Data packet interval: 125 us\n",
     {44100, 48000, 96000},
     4,
     6,
     125,
     false,
     0},
    {"capture only, streaming",
     "Mic at usb-0000:00:14.0-4, high speed : USB Audio\n\n"
     "Capture:\n  Status: Running\n    Interface = 2\n    Altset = 1\n"
     "    Packet Size = 200\n    Momentary freq = 48000 Hz (0x6.0000)\n"
     "  Interface 2\n    Altset 1\n    Channels: 1\n    Rates: 48000\n"
     "    Data packet interval: 125 us\n",
     {48000},
     0,
     1,
     125,
     true,
     48000},
    {"full speed",
     "Old Card at usb-0000:00:1d.0-1, full speed : USB Audio\n\n"
     "Playback:\n  Status: Running\n    Interface = 1\n    Altset = 1\n"
     "    Packet Size = 192\n    Momentary freq = 44101 Hz (0x2c.1a00)\n"
     "  Interface 1\n    Altset 1\n    Channels: 2\n    Rates: 44100, 48000\n"
     "    Data packet interval: 1000 us\n\n"
     "Capture:\n  Status: Stop\n  Interface 2\n    Altset 1\n    Channels: 2\n"
     "    Rates: 44100, 48000\n    Data packet interval: 1000 us\n",
     {44100, 48000},
     2,
     2,
     1000,
     true,
     44101},
};

TEST(ProcStreamTest, ReadsEveryShapeCardsPrint) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        std::string error;
        const auto info = ParseStream0(shape.text, &error);
        ASSERT_TRUE(info) << error;
        // Offered rates must lie in every present direction; "capture only" has no playback, so
        // capture alone gives 48000.
        EXPECT_EQ(info->OfferedRates(), shape.offered);
        EXPECT_EQ(info->playback.channels, shape.playbackChannels);
        EXPECT_EQ(info->capture.channels, shape.captureChannels);
        EXPECT_EQ(info->playback.present, shape.playbackChannels > 0);
        EXPECT_EQ(info->StepUs(), shape.stepUs);
        EXPECT_EQ(info->Running(), shape.running);
        // The momentary rate is read from playback when it is present, else from capture; "capture
        // only" gets its 48000 from capture.
        EXPECT_EQ(
            info->playback.present ? info->playback.momentaryRate : info->capture.momentaryRate,
            shape.momentary);
    }
}

// Each text must fail with a non-empty reason: empty input, no section, a rate list with a word or
// a trailing comma, a reversed range, a channel count beyond the unsigned field, a zero rate or
// packet interval, and a repeated Playback section.
TEST(ProcStreamTest, RefusesTextsThatAreNotStream0WithAReason) {
    const char* const bad[] = {
        "",
        "no sections at all\n",
        "Card\n\nPlayback:\n    Rates: 44100, forty-eight\n",
        "Card\n\nPlayback:\n    Rates: 44100,\n",
        "Card\n\nPlayback:\n    Rates: 96000 - 44100 (continuous)\n",
        "Card\n\nPlayback:\n    Channels: 99999999999\n",
        "Card\n\nPlayback:\n    Rates: 0\n",
        "Card\n\nPlayback:\n    Data packet interval: 0 us\n",
        "Card\n\nPlayback:\n\nPlayback:\n",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(ParseStream0(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// WriteCardTrees lays out the default fake card under a temporary root; card 8 was never written,
// so ReadStream0 fails for it and the error names its card8/stream0 path.
TEST(ProcStreamTest, ReadsTheCardsFileUnderTheRoot) {
    zeltest::TempDir root;
    zeltest::FakeUsbCard card;
    zeltest::WriteCardTrees(root.Path() + "/proc", root.Path() + "/sys", card);
    std::string error;
    const auto info = driverd::ReadStream0(root.Path() + "/proc", 7, &error);
    ASSERT_TRUE(info) << error;
    // The rates the fake card writes come back unchanged as its offered rates.
    EXPECT_EQ(info->OfferedRates(), card.rates);
    EXPECT_FALSE(driverd::ReadStream0(root.Path() + "/proc", 8, &error));
    EXPECT_NE(error.find("card8/stream0"), std::string::npos) << error;
}

}  // namespace
