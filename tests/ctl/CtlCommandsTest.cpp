// zel-usb-ctl's commands against the substitute driver served in-process: each command's
// main path and errors, set-then-get round trips seen in the driver's state, the JSON
// documents, and the requests a change sends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ctl/Ctl.h"
#include "ctl/CtlRunner.h"
#include "support/SimDriverInProcess.h"
#include "wire/ZivuUsbRecords.h"

using ctltest::RunCtl;
using nlohmann::json;

namespace {

using Args = std::vector<std::string>;

// Two devices with two channels each way; the driver's defaults otherwise (48 kHz,
// manual mode, ASIO 4 ms with granularity 16, stream 2 ms in steps of 125 us).
class CtlCommandsTest : public ::testing::Test {
protected:
    // Each test starts from these two devices, and trips in a test build on one another, so the
    // later expectations depend on the order in which they run.
    void SetUp() override {
        sim.Plug({"A1", "Desk", 2, 2, 3});
        sim.Plug({"B2", "Stage", 2, 2, 3});
    }

    // The exit code is checked with EXPECT, not ASSERT, so the output is still parsed; output that
    // is not JSON makes json::parse throw, and the test fails on that exception.
    json Json(const Args& args) {
        const ctltest::CtlResult result = RunCtl(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return json::parse(result.out);
    }

    zeltest::SimDriverInProcess sim;
};

// One command line with its exit code and a piece of text that each output stream must contain.
struct Case {
    Args args;
    int exitCode;
    const char* out;  // expected in standard output ("" for anything)
    const char* err;  // expected in standard error ("" for anything)
};

// Runs every case even after one fails, and the scoped trace names the failing command line, e.g.
// "get rate ".
void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string line;
        // The words are joined with a trailing space, for the trace label only; RunCtl gets the
        // words as they are.
        for (const std::string& word : c.args) line += word + " ";
        SCOPED_TRACE(line);
        const ctltest::CtlResult result = RunCtl(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        // find("") returns 0, never npos, so an empty expectation always passes, and a given one
        // passes on any substring, not only on equal text.
        EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
}

// The substitute driver's defaults show here: 4 ms at 48 kHz gives 4 × 48 = 192 ASIO samples, and
// 10 ms gives 480 WDM samples.
TEST_F(CtlCommandsTest, ReadCommandsShowWhatTheDriverHolds) {
    ExpectCases({
        {{"status"},
         0,
         "Driver interface     2.0\nDriver version       1.4.2100\nDevices              2",
         ""},
        {{"status"}, 0, "ASIO buffer          4.0 ms, 192 samples", ""},
        {{"status"},
         0,
         "Sampling rate        48.0 kHz (manual)\nClock source         Internal",
         ""},
        {{"devices"}, 0, "#  SERIAL  NAME\n0  A1      Desk\n1  B2      Stage\n", ""},
        {{"channels", "--input"}, 0, "input  A1      1  Desk    In 2  Line In 2      In 2", ""},
        {{"channels", "--output", "--device", "B2"}, 0, "output  B2      0  Stage   Out 1", ""},
        {{"get", "stream-depth"}, 0, "2.0 ms\n", ""},
        {{"get", "asio-depth"}, 0, "4.0 ms, 192 samples\n", ""},
        {{"get", "wdm-depth"}, 0, "10.0 ms, 480 samples\n", ""},
        {{"get", "rate"}, 0, "48.0 kHz (manual)\n", ""},
        {{"get", "clock-source"}, 0, "* 0  Internal\n  1  S/PDIF\n  2  Word Clock\n", ""},
        {{"get", "order"}, 0, "A1\nB2\n", ""},
        {{"get", "device-name", "1"}, 0, "Stage\n", ""},
        {{"get", "device-name", "A1"}, 0, "Desk\n", ""},
        {{"get", "channel-name", "--output", "B2", "1"}, 0, "Out 2\n", ""},
        {{"get", "channel-name", "--output", "1", "1"}, 0, "Out 2\n", ""},
        {{"get", "include-device-name"}, 0, "off\n", ""},
        {{"help", "set"}, 0, "Usage: zel-usb-ctl set SETTING VALUE...", ""},
        {{"channels", "--help"}, 0, "Usage: zel-usb-ctl channels", ""},
        {{"--help"}, 0, "Exit status: 0 done, 1 the driver refused, 2 bad usage, 3 no driver", ""},
    });
    // --device keeps one device's channels only.
    EXPECT_EQ(RunCtl({"channels", "--output", "--device", "B2"}).out.find("Desk"),
              std::string::npos);
}

// Each of these fails while the arguments are parsed or checked, so it exits with 2 before any
// changing request.
TEST_F(CtlCommandsTest, UsageErrorsExitWithTwoAndSaySo) {
    ExpectCases({
        {{}, 2, "", "missing command"},
        {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        {{"--frob"}, 2, "", "unknown option --frob"},
        {{"devices", "--bogus"}, 2, "", "Try 'zel-usb-ctl devices --help'"},
        {{"devices", "extra"}, 2, "", "unexpected argument extra"},
        {{"get"}, 2, "", "missing setting"},
        {{"get", "volume"}, 2, "", "unknown setting 'volume'"},
        {{"get", "device-name", "5"}, 2, "", "no device '5'"},
        {{"get", "channel-name", "A1", "0"}, 2, "", "give one of --input or --output"},
        {{"get", "channel-name", "--input", "A1", "2"},
         2,
         "",
         "no input channel '2' on device A1 (it has 2, numbered from 0)"},
        {{"get", "channel-name", "--input", "ZZ", "0"}, 2, "", "no device 'ZZ'"},
        // The form that counted channels across devices is gone, not reinterpreted.
        {{"set", "channel-name", "--input", "0", "Vocal"}, 2, "", "missing argument"},
        // One rule for the direction wherever it is given: one or the other, never both.
        {{"channels", "--input", "--output"}, 2, "", "--input and --output exclude each other"},
        {{"get", "channel-name", "--output", "--input", "A1", "0"},
         2,
         "",
         "--input and --output exclude each other"},
        {{"set", "channel-name", "--input", "--output", "A1", "0", "x"},
         2,
         "",
         "--input and --output exclude each other"},
        {{"set", "asio-depth", "4"}, 2, "", "give it in ms or us"},
        {{"set", "wdm-depth", "100ms"},
         2,
         "",
         "100.0 ms is outside the WDM sound buffer depth, 1.0 to 80.0 ms in steps of 1.0 ms"},
        {{"set", "stream-depth", "0.5ms"},
         2,
         "",
         "0.5 ms is outside the stream buffer depth, 1.0 to 8.0 ms in steps of 0.125 ms"},
        {{"set", "rate", "48x"}, 2, "", "e.g. 48000, 48k, 48kHz or 44.1kHz"},
        {{"set", "rate", "12345"},
         2,
         "",
         "12345 Hz is not offered; the driver offers 44100, 48000, 88200, 96000 Hz"},
        {{"set", "clock-source", "Nope"},
         2,
         "",
         "no clock source 'Nope'; the device offers 0 Internal, 1 S/PDIF, 2 Word Clock"},
        {{"set", "order", "ZZ"}, 2, "", "no device with serial number 'ZZ'"},
        {{"set", "order", "A1", "A1"}, 2, "", "given twice"},
        {{"set", "order"}, 2, "", "missing argument"},
        {{"set", "device-name", "7", "x"}, 2, "", "no device '7'"},
        {{"set", "include-device-name", "maybe"},
         2,
         "",
         "neither on nor off (also taken: yes/no, true/false, 1/0)"},
        {{"channels", "--device"}, 2, "", "needs a value"},
        {{"help", "nothing"}, 2, "", "no command 'nothing'"},
    });
    // Nothing was sent that changes the driver.
    EXPECT_EQ(sim.Dump()["devices"][0]["name"], "Desk");
}

// Refusals exit with 1, unlike the usage errors: the arguments are fine, but the driver streams,
// fails a request or cannot be read.
TEST_F(CtlCommandsTest, RefusalsExitWithOneAndUseThePanelsMessages) {
    // While streaming, the rate and clock-source changes are refused with the panel's own
    // sentences rather than a status code.
    sim.SetStreaming(true);
    // Status 5 is shown in hex with its system text; status 22 for the device properties shows up
    // below as 0x00000016.
    sim.Fail(IOCTL_SET_ASIO_BUFFER, 5);
    sim.Fail(IOCTL_GET_STREAM_BUFFER, 5);
    sim.Fail(IOCTL_SET_DEVICE_PROPERTIES, 22);
    sim.Fail(IOCTL_GET_DEVICE_PROPERTIES, 5);
    ExpectCases({
        {{"set", "rate", "44100"},
         1,
         "",
         "zel-usb-ctl: Select Sample Rate failed, Audio Streaming is in progress.\n"},
        {{"set", "clock-source", "S/PDIF"},
         1,
         "",
         "zel-usb-ctl: Select Clock Source failed, Audio Streaming is in progress.\n"},
        {{"set", "asio-depth", "5ms"},
         1,
         "",
         "the driver refused the ASIO buffer depth: status 0x00000005 (Input/output error)"},
        {{"get", "stream-depth"}, 1, "", "cannot read the stream buffer depth: status 0x00000005"},
        // A channel whose device cannot be read is left out, as on the channels page; the
        // rest is listed.
        {{"channels", "--input"}, 1, "input  B2      0  Stage", "not every channel could be read"},
        {{"set", "device-name", "0", "New"},
         1,
         "",
         "the driver refused the device name: status 0x00000016"},
    });
    // Streaming off isolates the next two refusals: in automatic mode the rate cannot be chosen,
    // and in manual mode the failed IOCTL_SET_SAMPLE_RATE shows its status.
    sim.SetStreaming(false);
    sim.Fail(IOCTL_SET_SAMPLE_RATE, 5);
    // Mutate edits the driver's state directly; rateSelectionMode 1 is what the command reports as
    // automatic mode.
    sim.Mutate([](simdriver::SimState& state) { state.rateSelectionMode = 1; });
    ExpectCases({{{"set", "rate", "44100"},
                  1,
                  "",
                  "the driver chooses the sampling rate (automatic mode)"}});
    sim.Mutate([](simdriver::SimState& state) { state.rateSelectionMode = 0; });
    ExpectCases(
        {{{"set", "rate", "44100"}, 1, "", "Select Sample Rate failed. (status 0x00000005"}});
    // Both refused rate changes left the rate at the 48000 default.
    EXPECT_EQ(sim.Dump()["rate"], 48000);
    // A device named in a list that cannot be read is a refusal, not a wrong name.
    sim.Fail(IOCTL_GET_DEVICE_LIST, 5);
    // Without the device list, "0" cannot be resolved at all, so this exits with 1 and the read
    // failure, not with 2 and "no device '0'".
    ExpectCases(
        {{{"get", "device-name", "0"}, 1, "", "cannot read the devices: status 0x00000005"}});
}

// With the driver stopped, every command exits with 3, including watch, which does not wait for
// the driver here.
TEST_F(CtlCommandsTest, NoDriverExitsWithThree) {
    sim.Stop();
    for (const Args& args :
         {Args{"status"}, Args{"get", "rate"}, Args{"set", "rate", "48000"}, Args{"watch"}}) {
        const ctltest::CtlResult result = RunCtl(args);
        EXPECT_EQ(result.exitCode, 3) << args[0];
        EXPECT_NE(result.err.find("zel-usb-ctl: no driver: status"), std::string::npos)
            << result.err;
        // The way to start one, as the panel says it.
        EXPECT_NE(result.err.find("; start the substitute driver with 'systemctl --user start "
                                  "zel-usb-simdriver' or 'zel-usb-simdriver serve'\n"),
                  std::string::npos)
            << result.err;
    }
    // A driver that answers with interface version 3.0 is also exit 3, but the hint to start the
    // driver is left out because one is running.
    sim.Start();
    sim.SetVersion(3, 0);
    const ctltest::CtlResult wrongVersion = RunCtl({"devices"});
    EXPECT_EQ(wrongVersion.exitCode, 3);
    EXPECT_NE(wrongVersion.err.find("interface version is not 2"), std::string::npos);
    EXPECT_EQ(wrongVersion.err.find("start the substitute driver"), std::string::npos);
}

// The trips run in order against one driver, so each starts from the state the previous one left,
// e.g. the order B2 then A1 B2 ends where it began.
TEST_F(CtlCommandsTest, SetThenGetRoundTripsThroughTheDriver) {
    // 38 one-byte characters plus "é" (two bytes in UTF-8) make 40 bytes, one over the 39-byte
    // limit; cutting at 39 would split "é", so the stored name is the 38 n's.
    const std::string cut38(38, 'n');
    struct RoundTrip {
        Args set;
        const char* dumpPath;  // JSON pointer into the driver's dump
        json dumped;
        Args get;
        const char* got;
        const char* note;  // on standard error of the set ("" for none)
    };
    // Rounding examples: 4.5 ms goes down to the 1 ms step, 4000 us, with a note; 79.9 ms becomes
    // 79000 us, 79 × 48 = 3792 samples; 2625 us is 21 steps of 125 us above 0, shown as 2.625 ms.
    const RoundTrip trips[] = {
        // Depths go down to the slider's step and stay within its range.
        {{"set", "asio-depth", "4.5ms"},
         "/asio_buffer/current_us",
         4000,
         {"get", "asio-depth"},
         "4.0 ms, 192 samples\n",
         "4.5 ms is not a step of the ASIO buffer depth; set 4.0 ms (4000 us)"},
        {{"set", "asio-depth", "7ms"},
         "/asio_buffer/current_us",
         7000,
         {"get", "asio-depth"},
         "7.0 ms, 336 samples\n",
         ""},
        {{"set", "wdm-depth", "79.9ms"},
         "/wdm_buffer/current_us",
         79000,
         {"get", "wdm-depth"},
         "79.0 ms, 3792 samples\n",
         "set 79.0 ms"},
        {{"set", "stream-depth", "2625us"},
         "/stream_buffer/current_us",
         2625,
         {"get", "stream-depth"},
         "2.625 ms\n",
         ""},
        {{"set", "stream-depth", "1.0 ms"},
         "/stream_buffer/current_us",
         1000,
         {"get", "stream-depth"},
         "1.0 ms\n",
         ""},
        {{"set", "rate", "44.1kHz"}, "/rate", 44100, {"get", "rate"}, "44.1 kHz (manual)\n", ""},
        {{"set", "rate", "48k"}, "/rate", 48000, {"get", "rate"}, "48.0 kHz (manual)\n", ""},
        {{"set", "clock-source", "Word Clock"},
         "/devices/0/current_source",
         2,
         {"get", "clock-source"},
         "  0  Internal\n  1  S/PDIF\n* 2  Word Clock\n",
         ""},
        {{"set", "clock-source", "1"},
         "/devices/0/current_source",
         1,
         {"get", "clock-source"},
         "  0  Internal\n* 1  S/PDIF\n  2  Word Clock\n",
         ""},
        {{"set", "order", "B2"}, "/devices/0/serial", "B2", {"get", "order"}, "B2\nA1\n", ""},
        {{"set", "order", "A1", "B2"}, "/devices/0/serial", "A1", {"get", "order"}, "A1\nB2\n", ""},
        {{"set", "device-name", "B2", "Bühne"},
         "/devices/1/name",
         "Bühne",
         {"get", "device-name", "1"},
         "Bühne\n",
         ""},
        // 38 bytes and a two-byte character: cut before the character, not inside it.
        {{"set", "device-name", "1", cut38 + "é"},
         "/devices/1/name",
         cut38,
         {"get", "device-name", "1"},
         "",
         "the name is longer than 39 bytes"},
        {{"set", "device-name", "1", ""},
         "/devices/1/name",
         "",
         {"get", "device-name", "1"},
         "\n",
         ""},
        {{"set", "channel-name", "--input", "A1", "1", "--", "-Vox-"},
         "/devices/0/inputs/1/name",
         "-Vox-",
         {"get", "channel-name", "--input", "A1", "1"},
         "-Vox-\n",
         ""},
        {{"set", "channel-name", "--output", "1", "0", "Main L"},
         "/devices/1/outputs/0/name",
         "Main L",
         {"get", "channel-name", "--output", "B2", "0"},
         "Main L\n",
         ""},
        {{"set", "include-device-name", "on"},
         "/include_device_name",
         1,
         {"get", "include-device-name"},
         "on\n",
         ""},
    };
    // The driver refuses a record whose preserved bytes changed, so every accepted name
    // or ranking also shows that the record went back whole.
    for (const RoundTrip& trip : trips) {
        // The label is the setting and the last argument; for the empty name the last argument is
        // "".
        SCOPED_TRACE(trip.set[1] + " " + trip.set.back());
        const ctltest::CtlResult set = RunCtl(trip.set);
        EXPECT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(set.out, "");
        // A set that needs no rounding or cutting must print nothing at all on standard error.
        if (*trip.note) {
            EXPECT_NE(set.err.find(trip.note), std::string::npos) << set.err;
        } else {
            EXPECT_EQ(set.err, "");
        }
        // The JSON pointer reads the driver's own state, so the check does not rest on the
        // command's output.
        EXPECT_EQ(sim.Dump().at(json::json_pointer(trip.dumpPath)), trip.dumped);
        const ctltest::CtlResult get = RunCtl(trip.get);
        EXPECT_EQ(get.exitCode, 0) << get.err;
        // The cut name's get is not compared; the empty name still is, through "\n".
        if (*trip.got) {
            EXPECT_EQ(get.out, trip.got);
        }
    }
    // The other device keeps the source it held: every device gets its own selection.
    EXPECT_EQ(sim.Dump()["devices"][1]["current_source"], 0);
    // With the setting on, ASIO hosts see the device's name first.
    EXPECT_EQ(Json({"channels", "--input", "--json"})[1]["asio_name"], "Desk - -Vox-");
}

// A channel is named by its device and its number there, so re-ranking the devices does
// not move a name to another device's channel.
TEST_F(CtlCommandsTest, ChannelsKeepTheirAddressWhenTheRankingChanges) {
    // ASSERT stops the test if the reordering or naming was refused, since the checks below would
    // then mean nothing.
    ASSERT_EQ(RunCtl({"set", "order", "B2", "A1"}).exitCode, 0);
    ASSERT_EQ(RunCtl({"set", "channel-name", "--input", "A1", "0", "Vocal"}).exitCode, 0);
    const json dump = sim.Dump();
    for (const json& device : dump["devices"]) {
        EXPECT_EQ(device["inputs"][0]["name"], device["serial"] == "A1" ? "Vocal" : "In 1");
    }
    // A1 is found by serial wherever it now ranks; the line after it uses position 0, which now
    // means B2.
    EXPECT_EQ(RunCtl({"get", "channel-name", "--input", "A1", "0"}).out, "Vocal\n");
    // Position 0 in 'devices' is now B2.
    EXPECT_EQ(RunCtl({"get", "channel-name", "--input", "0", "0"}).out, "In 1\n");
}

// Whatever 'get' prints for a depth, 'set' takes back unchanged: every step of every
// depth, with the samples that ASIO and WDM add and without a note.
TEST_F(CtlCommandsTest, EveryDepthRoundTripsThroughGetAndSet) {
    // The stream range comes from the driver's dump, while ASIO and WDM use the fixed 1.0 to 80.0
    // ms in 1.0 ms steps that their usage errors name.
    const json streamRange = sim.Dump()["stream_buffer"];
    const struct {
        const char* item;
        const char* dumpPath;
        std::uint32_t minimum, maximum, step;
    } depths[] = {
        {"stream-depth", "/stream_buffer/current_us", streamRange["minimum_us"],
         streamRange["maximum_us"], streamRange["step_us"]},
        {"asio-depth", "/asio_buffer/current_us", 1000, 80000, 1000},
        {"wdm-depth", "/wdm_buffer/current_us", 1000, 80000, 1000},
    };
    for (const auto& depth : depths) {
        // The bound is inclusive: the stream depth takes 1000, 1125, ... up to 8000 us, and ASIO
        // and WDM take 80 values each.
        for (std::uint32_t us = depth.minimum; us <= depth.maximum; us += depth.step) {
            SCOPED_TRACE(std::string(depth.item) + " " + std::to_string(us));
            // Setting the value in whole microseconds first puts the driver on exactly this step.
            ASSERT_EQ(RunCtl({"set", depth.item, std::to_string(us) + "us"}).exitCode, 0);
            std::string shown = RunCtl({"get", depth.item}).out;
            shown.pop_back();  // the line break, as $(...) drops it
            // The printed text goes back as it is, e.g. "7.0 ms, 336 samples" for ASIO, so set
            // must accept the sample count that get appends.
            const ctltest::CtlResult set = RunCtl({"set", depth.item, shown});
            EXPECT_EQ(set.exitCode, 0) << set.err;
            // An empty standard error shows that the shown value fell on a step without rounding.
            EXPECT_EQ(set.err, "");
            EXPECT_EQ(sim.Dump().at(json::json_pointer(depth.dumpPath)), us) << shown;
        }
    }
}

// Only stream and WDM changes add the two BUFFER_CHANGE steps after the set; ASIO is just read and
// written.
TEST_F(CtlCommandsTest, ABufferChangeIsPutIntoEffectForStreamAndWdmOnly) {
    const struct {
        Args set;
        std::vector<std::uint32_t> codes;
    } cases[] = {
        {{"set", "stream-depth", "3ms"},
         {IOCTL_GET_STREAM_BUFFER, IOCTL_SET_STREAM_BUFFER, IOCTL_BUFFER_CHANGE_STEP1,
          IOCTL_BUFFER_CHANGE_STEP2}},
        {{"set", "wdm-depth", "3ms"},
         {IOCTL_GET_WDM_BUFFER, IOCTL_SET_WDM_BUFFER, IOCTL_BUFFER_CHANGE_STEP1,
          IOCTL_BUFFER_CHANGE_STEP2}},
        {{"set", "asio-depth", "3ms"}, {IOCTL_GET_ASIO_BUFFER, IOCTL_SET_ASIO_BUFFER}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set[1]);
        // Clearing per case keeps one change's requests out of the next case's list.
        sim.ClearLog();
        ASSERT_EQ(RunCtl(c.set).exitCode, 0);
        std::vector<std::uint32_t> codes;
        // Version reads are dropped, so the expected lists compare only the buffer requests, in
        // the order they were sent.
        for (const auto& entry : sim.Log())
            if (entry.code != IOCTL_GET_DRIVER_VERSION) codes.push_back(entry.code);
        EXPECT_EQ(codes, c.codes);
    }
}

TEST_F(CtlCommandsTest, JsonDocumentsCarryTheDocumentedFields) {
    // 4294967295 is the largest 32-bit unsigned value; the JSON must carry it whole, not wrapped
    // or negative.
    sim.SetDropouts(4294967295u);
    // --json is taken before or after the command word alike (see the partial status and the get
    // calls below).
    const json status = Json({"--json", "status"});
    EXPECT_EQ(status["driver"]["interface"], "2.0");
    // The build number is the last part of version 1.4.2100.
    EXPECT_EQ(status["driver"]["driver_build"], 2100);
    EXPECT_EQ(status["devices"].size(), 2u);
    EXPECT_EQ(status["devices"][1],
              (json{{"index", 1}, {"serial", "B2"}, {"name", "Stage"}, {"ranking", 1}}));
    EXPECT_EQ(
        status["rate"],
        (json{{"hz", 48000}, {"mode", "manual"}, {"rates_hz", {44100, 48000, 88200, 96000}}}));
    EXPECT_EQ(status["clock_source"]["name"], "Internal");
    EXPECT_EQ(status["clock_source"]["sources"].size(), 3u);
    EXPECT_EQ(status["asio_depth"],
              (json{{"us", 4000}, {"samples", 192}, {"sample_granularity", 16}}));
    EXPECT_EQ(status["stream_depth"]["step_us"], 125);
    EXPECT_EQ(status["dropouts"], 4294967295u);
    EXPECT_EQ(status["include_device_name"], false);

    // What cannot be read is null, and the rest is still there.
    sim.Fail(IOCTL_GET_STREAM_STATISTICS, 5, 0);
    sim.Fail(IOCTL_GET_SAMPLE_RATE_INFO, 5, 0);
    const json partial = Json({"status", "--json"});
    EXPECT_TRUE(partial["dropouts"].is_null());
    EXPECT_TRUE(partial["rate"].is_null());
    EXPECT_TRUE(partial["asio_depth"]["samples"].is_null());
    EXPECT_EQ(partial["wdm_depth"]["us"], 10000);
    // Without clearing, the channel list below would be read with the faults still set.
    sim.ClearFaults();

    const json channels = Json({"channels", "--json"});
    // 8 entries are 2 devices × (2 inputs + 2 outputs), listed all inputs first by device, then
    // all outputs: index 4 is A1's first output and 7 is B2's output 1.
    ASSERT_EQ(channels.size(), 8u);
    // With include-device-name off, asio_name is the plain channel name.
    EXPECT_EQ(channels[0], (json{{"direction", "input"},
                                 {"device_serial", "A1"},
                                 {"channel", 0},
                                 {"name", "In 1"},
                                 {"hardware_name", "Line In 1"},
                                 {"asio_name", "In 1"},
                                 {"device_name", "Desk"}}));
    EXPECT_EQ(channels[7]["device_serial"], "B2");
    EXPECT_EQ(channels[7]["channel"], 1);
    EXPECT_EQ(channels[4]["direction"], "output");
    EXPECT_EQ(Json({"devices", "--json"})[0]["serial"], "A1");
    // The ranking is a plain array of serials.
    EXPECT_EQ(Json({"get", "order", "--json"}), (json{"A1", "B2"}));
    // The setting is a JSON boolean, not the text "off".
    EXPECT_EQ(Json({"--json", "get", "include-device-name"}), false);
    EXPECT_EQ(Json({"get", "channel-name", "--input", "A1", "0", "--json"})["device_serial"], "A1");
}

}  // namespace
