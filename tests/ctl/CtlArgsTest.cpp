// What zel-usb-ctl reads from the words people type.
#include <gtest/gtest.h>

#include "ctl/Ctl.h"
#include "ctl/CtlArgs.h"
#include "ctl/CtlError.h"

using namespace ctl;

namespace {

// A refused depth is marked by 0, since no accepted input here yields zero. A unit is required
// (ms, us or µs), and the case of the unit does not matter. ms may carry decimals only down to
// whole microseconds: "0.125ms" gives 125, but "4.1234ms" would be 4123.4 µs and is refused. The
// largest value is 4294967295 µs, and one more is refused. Refusals throw CtlError with the usage
// exit code.
TEST(CtlArgsTest, DepthsNeedAUnitAndAWholeMicrosecond) {
    struct Case {
        const char* text;
        std::uint32_t us;  // 0: refused
    };
    const Case cases[] = {
        {"4ms", 4000},
        {"4.5ms", 4500},
        {"4.5MS", 4500},
        {"0.125ms", 125},
        {"4500us", 4500},
        {"4500\xc2\xb5s", 4500},
        {".5ms", 500},
        {"4294967295us", 4294967295u},
        {"4", 0},
        {"4.5", 0},
        {"ms", 0},
        {"4.1234ms", 0},
        {"4.5us", 0},
        {"-4ms", 0},
        {"4 ms", 4000},
        {"1.0 ms", 1000},
        {" 1.25 ms ", 1250},
        {"4.0 ms, 192 samples", 4000},
        {"4.0 ms, samples unknown (no rate)", 4000},
        {"4.0 ms, many samples", 0},
        {"4 4 ms", 0},
        {"4294967296us", 0},
        {"4294967.296ms", 0},
        {"1.2.3ms", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.us != 0) {
            EXPECT_EQ(ParseDepthUs(c.text, "set asio-depth"), c.us);
        } else {
            try {
                ParseDepthUs(c.text, "set asio-depth");
                ADD_FAILURE() << "accepted";
            } catch (const CtlError& error) {
                EXPECT_EQ(error.ExitCode(), kExitUsage);
            }
        }
    }
}

// A bare number is taken as Hz, so "48" means 48 Hz and "44.1" is refused as a fraction of a
// hertz. With k or kHz, up to three decimals are accepted: "22.05khz" gives 22050.
TEST(CtlArgsTest, RatesInHzOrKhz) {
    struct Case {
        const char* text;
        std::uint32_t hz;  // 0: refused
    };
    const Case cases[] = {
        {"48000", 48000},
        {"48000Hz", 48000},
        {"48k", 48000},
        {"48kHz", 48000},
        {"44.1kHz", 44100},
        {"44.1 kHz", 44100},
        {"48.0 kHz (manual)", 48000},
        {"22.05khz", 22050},
        {"48", 48},
        {"44.1", 0},
        {"44,1kHz", 0},
        {"kHz", 0},
        {"k", 0},
        {"44.1234kHz", 0},
        {"fast", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.hz != 0) {
            EXPECT_EQ(ParseRateHz(c.text, "set rate"), c.hz);
        } else {
            EXPECT_THROW(ParseRateHz(c.text, "set rate"), CtlError);
        }
    }
}

// The words are read without regard to case ("ON", "No"). Any number other than 1 or 0, and the
// empty string, are refused.
TEST(CtlArgsTest, BooleansTakeTheUsualWords) {
    for (const char* on : {"on", "ON", "yes", "true", "1"})
        EXPECT_TRUE(ParseOnOff(on, "set x")) << on;
    for (const char* off : {"off", "No", "false", "0"})
        EXPECT_FALSE(ParseOnOff(off, "set x")) << off;
    for (const char* bad : {"maybe", "", "2", "onn"})
        EXPECT_THROW(ParseOnOff(bad, "set x"), CtlError) << bad;
}

// "--" ends the options, so "-Vox-" counts as a positional argument. ExpectPositional(min, max)
// throws when the count, here 2, lies outside the range.
TEST(CtlArgsTest, OptionsPositionalsAndTheEndOfOptions) {
    const CommandArgs args("set channel-name", {"--input", "3", "--", "-Vox-"}, {"--input"});
    EXPECT_TRUE(args.Has("--input"));
    EXPECT_EQ(args.Positional(), (std::vector<std::string>{"3", "-Vox-"}));
    EXPECT_NO_THROW(args.ExpectPositional(2, 2));
    EXPECT_THROW(args.ExpectPositional(3, 3), CtlError);
    EXPECT_THROW(args.ExpectPositional(0, 1), CtlError);

    // Options in the fourth list take the next word as their value. A missing value or an unlisted
    // option throws while the arguments are being built.
    const CommandArgs valued("channels", {"--device", "SIM1"}, {}, {"--device"});
    ASSERT_NE(valued.Value("--device"), nullptr);
    EXPECT_EQ(*valued.Value("--device"), "SIM1");
    EXPECT_THROW(CommandArgs("channels", {"--device"}, {}, {"--device"}), CtlError);
    EXPECT_THROW(CommandArgs("devices", {"--bogus"}, {"--json"}), CtlError);
}

}  // namespace
