// The state document (state file and dump), the state file on disk, the control
// commands and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "simdriver/CoreReply.h"
#include "simdriver/core/SimCommands.h"
#include "simdriver/core/StateJson.h"
#include "simdriver/server/CommandLine.h"
#include "simdriver/server/StateFile.h"
#include "support/TempDir.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using nlohmann::json;

// A non-empty serial from PlugDevice means the plug succeeded. The fields set below cover names
// that are not valid UTF-8, the highest source index of device 0's four sources, raw reserved
// bytes and a build number above the signed 32-bit range, all of which must survive the round
// trip.
TEST(StateJson, RoundTripsEveryFieldAndNamesThatAreNotUtf8) {
    simdriver::SimState state;
    std::string error;
    ASSERT_FALSE(simdriver::PlugDevice(state, {"S1", "Caf\xc3\xa9", 2, 3, 4}, &error).empty());
    ASSERT_FALSE(simdriver::PlugDevice(state, {"S2", "", 1, 1, 1}, &error).empty());
    state.devices[0].name = "bad \xff\xfe byte";
    state.devices[0].inputs[1].name = "\xc3";
    state.devices[1].currentSource = 0;
    state.devices[0].currentSource = 3;
    state.asioBuffer.reserved2 = {1, 2, 3, 4};
    state.rates = {32000};
    state.currentRate = 32000;
    state.streaming = true;
    state.version.driverBuild = 4000000000u;

    json document = simdriver::StateToJson(state);
    // A name that is not valid UTF-8 is written as an object holding its bytes in hex, and
    // reserved bytes are written as a plain hex string with two digits per byte.
    EXPECT_EQ(document["devices"][0]["name"]["hex"], "62616420fffe2062797465");
    EXPECT_EQ(document["asio_buffer"]["reserved2"], "01020304");
    simdriver::SimState back;
    // Parsing the dumped text, not the json value, takes the state through real text. Writing the
    // parsed state back must give the same document.
    ASSERT_TRUE(simdriver::StateFromJson(json::parse(document.dump()), &back, &error)) << error;
    EXPECT_EQ(simdriver::StateToJson(back), document);
    EXPECT_EQ(back.devices[0].name, "bad \xff\xfe byte");
    // A lone leading byte also comes back unchanged.
    EXPECT_EQ(back.devices[0].inputs[1].name, "\xc3");
}

TEST(StateJson, RefusesDocumentsThatAreNotAState) {
    simdriver::SimState state;
    std::string error;
    simdriver::PlugDevice(state, {"S1", "", 1, 1, 2}, &error);
    simdriver::PlugDevice(state, {"S2", "", 1, 1, 2}, &error);
    json good = simdriver::StateToJson(state);
    // copies appends count clones of the list's first entry, each with its own id from 100000 up
    // and its own serial C0, C1 and so on. With the two devices plugged above, 63 copies make 65,
    // one more than 64.
    auto copies = [](json& list, std::size_t count, const std::string& idKey) {
        json model = list[0];
        for (std::size_t i = 0; i < count; ++i) {
            model[idKey] = 100000 + i;
            model["serial"] = "C" + std::to_string(i);
            list.push_back(model);
        }
    };
    // 40 characters is longer than the device, channel, hardware and source name fields accept.
    const std::string longName(40, 'n');
    // Each case breaks one thing; the message names the field (empty: any message).
    const struct {
        const char* what;
        std::function<void(json&)> breaker;
        const char* field;
    } cases[] = {
        {"not an object", [](json& j) { j = json::array(); }, ""},
        {"no devices", [](json& j) { j.erase("devices"); }, "devices"},
        {"wrong type", [](json& j) { j["rate"] = "fast"; }, "rate"},
        {"negative", [](json& j) { j["dropouts"] = -1; }, "dropouts"},
        {"format", [](json& j) { j["format"] = 99; }, "format"},
        {"format out of int's range", [](json& j) { j["format"] = 8.9e69; }, "format"},
        {"reserved size", [](json& j) { j["wdm_buffer"]["reserved1"] = "0102"; }, ""},
        {"duplicate id", [](json& j) { j["devices"][1]["id"] = j["devices"][0]["id"]; },
         "devices[1].id"},
        {"duplicate serial", [](json& j) { j["devices"][1]["serial"] = "S1"; },
         "devices[1].serial"},
        {"serial beyond its record field",
         [](json& j) { j["devices"][0]["serial"] = std::string(400, 'A'); }, "devices[0].serial"},
        {"serial over 64", [](json& j) { j["devices"][0]["serial"] = std::string(65, 'A'); },
         "devices[0].serial"},
        {"serial with a slash", [](json& j) { j["devices"][0]["serial"] = "../x"; },
         "devices[0].serial"},
        {"empty serial", [](json& j) { j["devices"][0]["serial"] = ""; }, "devices[0].serial"},
        {"65 devices", [&](json& j) { copies(j["devices"], 63, "id"); }, "devices"},
        {"257 inputs",
         [](json& j) {
             // Device 0 already has one input, so 256 more make 257.
             for (int i = 0; i < 256; ++i)
                 j["devices"][0]["inputs"].push_back(
                     {{"id", 200000 + i}, {"hardware_name", "h"}, {"name", "n"}});
         },
         "inputs"},
        {"device name too long", [&](json& j) { j["devices"][0]["name"] = longName; },
         "devices[0].name"},
        {"channel name too long",
         [&](json& j) { j["devices"][1]["outputs"][0]["name"] = longName; },
         "devices[1].outputs[0].name"},
        {"hardware name too long",
         [&](json& j) { j["devices"][0]["inputs"][0]["hardware_name"] = longName; },
         "devices[0].inputs[0].hardware_name"},
        {"name with a NUL", [](json& j) { j["devices"][0]["name"] = std::string("a\0b", 3); },
         "devices[0].name"},
        {"source name too long", [&](json& j) { j["devices"][0]["sources"][1]["name"] = longName; },
         "devices[0].sources[].name"},
        {"no sources", [](json& j) { j["devices"][0]["sources"] = json::array(); },
         "devices[0].sources"},
        {"17 sources",
         [](json& j) {
             // Device 0 has two sources, so 15 copies of the first make 17, one over 16.
             for (int i = 0; i < 15; ++i)
                 j["devices"][0]["sources"].push_back(j["devices"][0]["sources"][0]);
         },
         "devices[0].sources"},
        {"source index", [](json& j) { j["devices"][0]["current_source"] = 2; },
         "devices[0].current_source"},
        {"9 rates", [](json& j) { j["rates"] = {1, 2, 3, 4, 5, 6, 7, 8, 9}; }, "rates"},
        {"no rates", [](json& j) { j["rates"] = json::array(); }, "rates"},
        {"a rate of 0", [](json& j) { j["rates"] = {0}; }, "rates"},
        {"rates as an object",
         [](json& j) {
             j["rates"] = {{"a", 48000}};
         },
         "rates"},
        {"devices as an empty object", [](json& j) { j["devices"] = json::object(); }, "devices"},
        {"devices as an object",
         [](json& j) {
             j["devices"] = {{"x", j["devices"][0]}};
         },
         "devices"},
        {"inputs as an object",
         [](json& j) {
             j["devices"][0]["inputs"] = {{"x", j["devices"][0]["inputs"][0]}};
         },
         "devices[0].inputs"},
        {"stream step of 0", [](json& j) { j["stream_buffer"]["step_us"] = 0; },
         "stream_buffer.step_us"},
        {"stream minimum above the maximum",
         [](json& j) {
             // One above the maximum, so the minimum exceeds the maximum.
             j["stream_buffer"]["minimum_us"] = j["stream_buffer"]["maximum_us"].get<int>() + 1;
         },
         "stream_buffer.minimum_us"},
        {"device id at the counter", [](json& j) { j["next_device_id"] = j["devices"][1]["id"]; },
         "devices[1].id"},
        {"channel id past the counter",
         [](json& j) { j["devices"][1]["inputs"][0]["id"] = 0xFFFFFFFFu; },
         "devices[1].inputs[0].id"},
    };
    {
        simdriver::SimState parsed;
        // The unbroken document must parse, so each failure below comes from its breaker alone.
        ASSERT_TRUE(simdriver::StateFromJson(good, &parsed, &error)) << error;
    }
    for (const auto& c : cases) {
        json broken = good;
        c.breaker(broken);
        simdriver::SimState untouched;
        error.clear();
        EXPECT_FALSE(simdriver::StateFromJson(broken, &untouched, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // For an empty field string find returns 0 and never npos, so those cases accept any
        // message.
        EXPECT_NE(error.find(c.field), std::string::npos) << c.what << ": " << error;
        // A refused document leaves the target state as it was, with no devices.
        EXPECT_TRUE(untouched.devices.empty()) << c.what;
    }
}

// The counters never wrap: an id is never handed out twice.
TEST(StateJson, PlugRefusesWhenTheIdCountersRunOut) {
    // A plug with 8 inputs and 8 outputs takes 16 channel ids. Starting from 0xFFFFFFEF, those ids
    // run to 0xFFFFFFFE and the counter ends at 0xFFFFFFFF, so the plug succeeds. Starting from
    // 0xFFFFFFF0, the counter would have to pass 0xFFFFFFFF and wrap, so the plug is refused. The
    // device cases apply the same rule to a single id.
    const struct {
        std::uint32_t nextDevice, nextChannel;
        int inputs;
        bool plugs;
    } cases[] = {
        {0xFFFFFFFEu, 1, 8, true},
        {0xFFFFFFFFu, 1, 8, false},
        {1, 0xFFFFFFFFu - 16, 8, true},
        {1, 0xFFFFFFFFu - 15, 8, false},
    };
    for (const auto& c : cases) {
        simdriver::SimState state;
        state.nextDeviceId = c.nextDevice;
        state.nextChannelId = c.nextChannel;
        std::string error;
        EXPECT_EQ(!simdriver::PlugDevice(state, {"", "", c.inputs, 8, 1}, &error).empty(), c.plugs)
            << c.nextDevice << "/" << c.nextChannel << ": " << error;
    }
}

TEST(StateFile, IsWrittenPrivatelyAndReadBack) {
    zeltest::TempDir dir;
    // Neither a nor b exists yet, so saving must create both directories.
    std::string path = dir.Path() + "/a/b/state.json";
    simdriver::SimState state, loaded;
    std::string error;
    // A file that does not exist yet reports Missing, not Corrupt.
    EXPECT_EQ(simdriver::LoadStateFile(path, &loaded, &error), simdriver::LoadResult::Missing);
    simdriver::PlugDevice(state, {"S1", "Name", 1, 1, 1}, &error);
    ASSERT_TRUE(simdriver::SaveStateFile(path, state, &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The file is readable and writable only by its owner, and the created directory is open only
    // to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir.Path() + "/a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(simdriver::LoadStateFile(path, &loaded, &error), simdriver::LoadResult::Loaded);
    EXPECT_EQ(loaded.devices.at(0).name, "Name");

    // The temporary stream truncates the file and leaves it holding cut-off JSON.
    std::ofstream(path) << "{ \"format\": 1, ";
    EXPECT_EQ(simdriver::LoadStateFile(path, &loaded, &error), simdriver::LoadResult::Corrupt);
    EXPECT_NE(error.find(path), std::string::npos);
}

TEST(Commands, ReportRefusalsAndRunTheFaultInjection) {
    simdriver::SimDriverCore core;
    bool quit = false;
    // Each command returns a json object: ok tells whether it succeeded, and result holds any
    // output. quit only sets the flag passed in.
    auto run = [&](json command) { return simdriver::ExecuteCommand(core, command, &quit); };
    json plugged = run({{"command", "plug"}, {"serial", "X1"}, {"inputs", 2}});
    ASSERT_TRUE(plugged["ok"]) << plugged.dump();
    EXPECT_EQ(plugged["result"]["serial"], "X1");
    // A second plug with the same serial is refused.
    EXPECT_FALSE(run({{"command", "plug"}, {"serial", "X1"}})["ok"]);
    EXPECT_FALSE(run({{"command", "unplug"}, {"serial", "none"}})["ok"]);
    EXPECT_FALSE(run({{"command", "fly"}})["ok"]);
    // The following are refused: a code given as a string, an odd number of hex digits, a major
    // version of 256, and a command that is not an object.
    EXPECT_FALSE(run({{"command", "fail"}, {"code", "x"}, {"status", 1}})["ok"]);
    EXPECT_FALSE(run({{"command", "answer"}, {"code", 1}, {"hex", "abc"}})["ok"]);
    EXPECT_FALSE(run({{"command", "version"}, {"major", 256}, {"minor", 0}})["ok"]);
    EXPECT_FALSE(run(json::array())["ok"]);

    // Commands that are accepted must show up in the dump.
    ASSERT_TRUE(run({{"command", "stream"}, {"on", true}})["ok"]);
    ASSERT_TRUE(run({{"command", "dropouts"}, {"count", 12}})["ok"]);
    ASSERT_TRUE(run({{"command", "version"}, {"major", 1}, {"minor", 5}})["ok"]);
    json dump = run({{"command", "dump"}})["result"];
    EXPECT_EQ(dump["streaming"], true);
    EXPECT_EQ(dump["dropouts"], 12);
    EXPECT_EQ(dump["version"]["interface_major"], 1);
    EXPECT_EQ(dump["devices"][0]["inputs"].size(), 2u);

    // From here on, the version request answers with status 31.
    ASSERT_TRUE(
        run({{"command", "fail"}, {"code", IOCTL_GET_DRIVER_VERSION}, {"status", 31}})["ok"]);
    simdriver::ConnectionId connection = core.OpenConnection();
    // Handle calls the core directly, with no socket, on a connection opened for it.
    EXPECT_EQ(Handle(core, connection, IOCTL_GET_DRIVER_VERSION, nullptr, 0, 12).status, 31u);
    // clear returns the entries and then empties the log, so the next log call returns nothing.
    // The injected failure is logged with its connection, code and status.
    json log = run({{"command", "log"}, {"clear", true}})["result"];
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(
        log[0],
        (json{{"connection", connection}, {"code", IOCTL_GET_DRIVER_VERSION}, {"status", 31}}));
    EXPECT_TRUE(run({{"command", "log"}})["result"].empty());

    EXPECT_FALSE(quit);
    EXPECT_TRUE(run({{"command", "quit"}})["ok"]);
    EXPECT_TRUE(quit);
}

TEST(CommandLine, ParsesEverySubcommand) {
    struct Case {
        std::vector<std::string> args;
        json command;  // null: a usage error
    };
    // Numbers may be decimal or hex with 0x, so 0x10 gives 16. notify 0xFFFFFFFF comes out as -1,
    // while fail and answer codes above 0x7FFFFFFF stay unsigned. The following are refused: 257
    // inputs, 4294967296 (one past 32 bits), the invalid digit in 0x1G, a missing STATUS and a
    // driver version without a build.
    const Case cases[] = {
        {{"plug"}, {{"command", "plug"}}},
        {{"plug", "--serial", "S", "--name", "My Box", "--inputs", "0x10", "--outputs", "2",
          "--sources", "4"},
         {{"command", "plug"},
          {"serial", "S"},
          {"name", "My Box"},
          {"inputs", 16},
          {"outputs", 2},
          {"sources", 4}}},
        {{"plug", "--inputs", "257"}, nullptr},
        {{"plug", "--colour", "red"}, nullptr},
        {{"plug", "--name"}, nullptr},
        {{"unplug", "S"}, {{"command", "unplug"}, {"serial", "S"}}},
        {{"unplug"}, nullptr},
        {{"stream", "on"}, {{"command", "stream"}, {"on", true}}},
        {{"stream", "maybe"}, nullptr},
        {{"notify", "3"}, {{"command", "notify"}, {"code", 3}}},
        {{"notify", "0xFFFFFFFF"}, {{"command", "notify"}, {"code", -1}}},
        {{"fail", "0x80892804", "0xE0000047", "--count", "0"},
         {{"command", "fail"}, {"code", 0x80892804u}, {"status", 0xE0000047u}, {"count", 0}}},
        {{"fail", "--clear"}, {{"command", "fail"}, {"clear", true}}},
        {{"fail", "12"}, nullptr},
        {{"fail", "0x1G", "1"}, nullptr},
        {{"fail", "4294967296", "1"}, nullptr},
        {{"answer", "0x80892860", "41000000"},
         {{"command", "answer"}, {"code", 0x80892860u}, {"hex", "41000000"}}},
        {{"delay", "2156406788", "500", "--count", "2"},
         {{"command", "delay"}, {"code", 2156406788u}, {"ms", 500}, {"count", 2}}},
        {{"version", "1", "0"}, {{"command", "version"}, {"major", 1}, {"minor", 0}}},
        {{"version", "2", "1", "--driver", "3.4.500"},
         {{"command", "version"},
          {"major", 2},
          {"minor", 1},
          {"driver_major", 3},
          {"driver_minor", 4},
          {"driver_build", 500}}},
        {{"version", "2", "1", "--driver", "3.4"}, nullptr},
        {{"version", "300", "0"}, nullptr},
        {{"dropouts", "4294967295"}, {{"command", "dropouts"}, {"count", 4294967295u}}},
        {{"dropouts", "-1"}, nullptr},
        {{"dump"}, {{"command", "dump"}}},
        {{"dump", "extra"}, nullptr},
        {{"log", "--clear"}, {{"command", "log"}, {"clear", true}}},
        {{"quit"}, {{"command", "quit"}}},
        {{"launch"}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        simdriver::ParsedCommandLine parsed;
        std::string error;
        bool ok = simdriver::ParseCommandLine(c.args, &parsed, &error);
        // The first argument labels a failure, or (none) for an empty argument list.
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(ok, !c.command.is_null()) << shown << ": " << error;
        if (ok) {
            EXPECT_EQ(parsed.command, c.command) << shown;
        } else {
            EXPECT_FALSE(error.empty()) << shown;
        }
    }
    // serve sets the serve flag and the state path rather than a command.
    simdriver::ParsedCommandLine serve;
    std::string error;
    ASSERT_TRUE(simdriver::ParseCommandLine({"serve", "--state", "/x/s.json"}, &serve, &error));
    EXPECT_TRUE(serve.serve);
    EXPECT_EQ(serve.statePath, "/x/s.json");
}

// Every usage error names what was expected; where that is a form of the command, the
// same line stands in the usage text.
TEST(CommandLine, UsageErrorsNameTheFormTheUsageShows) {
    // Each expected error is compared in full.
    const std::string prefix = "usage: zel-usb-simdriver ";
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"plug", "x"},
         prefix + "plug [--serial S] [--name N] [--inputs N] [--outputs N] [--sources N]"},
        {{"unplug"}, prefix + "unplug SERIAL"},
        {{"stream", "maybe"}, prefix + "stream on|off"},
        {{"notify"}, prefix + "notify CODE"},
        {{"fail", "12"}, prefix + "fail CODE STATUS [--count N]"},
        {{"fail", "--clear", "x"}, prefix + "fail --clear"},
        {{"answer", "1"}, prefix + "answer CODE HEX [--count N]"},
        {{"delay", "1"}, prefix + "delay CODE MS [--count N]"},
        {{"version", "1"}, prefix + "version MAJOR MINOR [--driver MAJOR.MINOR.BUILD]"},
        {{"dropouts"}, prefix + "dropouts N"},
        {{"dump", "x"}, prefix + "dump"},
        {{"log", "x"}, prefix + "log [--clear]"},
        {{"quit", "x"}, prefix + "quit"},
        {{"serve", "x"}, prefix + "serve [--state FILE]"},
        {{"teleport"}, "unknown command 'teleport'"},
        {{"plug", "--colour", "red"}, "unknown option --colour"},
        {{"plug", "--name"}, "--name needs a value"},
        {{"log", "--count", "1"}, "unknown option --count"},
        {{"version", "2", "1", "--driver", "3.4"}, "--driver takes MAJOR.MINOR.BUILD"},
        {{"dropouts", "-1"}, "N must be a number from 0 to 4294967295, not '-1'"},
        {{}, "no command given"},
    };
    const std::string& usage = simdriver::Usage();
    for (const Case& c : cases) {
        simdriver::ParsedCommandLine parsed;
        std::string error;
        EXPECT_FALSE(simdriver::ParseCommandLine(c.args, &parsed, &error)) << c.error;
        EXPECT_EQ(error, c.error);
        // rfind at position 0 tests that the error starts with the prefix. Such errors must also
        // appear in the usage text as a line indented by two spaces.
        if (c.error.rfind(prefix, 0) == 0) {
            EXPECT_NE(usage.find("\n  " + c.error.substr(prefix.size())), std::string::npos)
                << c.error;
        }
    }
}

}  // namespace
