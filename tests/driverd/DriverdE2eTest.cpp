// zel-usb-driverd against the private PipeWire stack, with the real programs: the fake
// card is listed by its serial with its channels and rates, a plug is one arrival, and
// names and ranking set through zel-usb-ctl come back after a replug and a restart. The
// settings' writes are DriverdSettingsE2eTest's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "daemon/server/ControlClient.h"
#include "support/pipewire/PipeWireTest.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using nlohmann::json;
using zeltest::ChildProcess;
using zeltest::WaitForStack;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    // Counts overlapping matches, because each search restarts one character after the last hit
    // rather than past the whole match. For example, "aaa" holds "aa" twice. The pollers below
    // only need a count above zero.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class DriverdE2eTest : public zeltest::PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        // The daemon is started only once the base set-up has neither skipped nor failed, because
        // it is given the stack's proc and sys roots and its environment.
        if (IsSkipped() || HasFatalFailure()) return;
        StartDaemon();
    }
    // Extra options go after the fixed arguments. For example, {"--allow-fault-injection"} yields
    // "serve --procfs-root P --sysfs-root S --allow-fault-injection".
    void StartDaemon(const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv{ZEL_DRIVERD_BIN,   "serve",        "--procfs-root",
                                      stack->ProcRoot(), "--sysfs-root", stack->SysRoot()};
        argv.insert(argv.end(), options.begin(), options.end());
        // The log sits one level above the run directory, where
        // NamesAndRankingSurviveReplugAndRestart reads it back on failure.
        m_daemon.Start(argv, stack->Environment(), stack->RunDir() + "/../driverd.log");
    }
    void TearDown() override {
        // The daemon is stopped before the stack's own tear-down, which reverses the order of
        // start.
        m_daemon.Stop();
        PipeWireTest::TearDown();
    }

    ChildProcess::Result Ctl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{ZEL_CTL_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        return stack->Run(argv);
    }
    // `zel-usb-ctl --json status` once it lists a device with this serial.
    json StatusListing(const std::string& serial) const {
        json status;
        // WaitForStack retries until the lambda holds. status keeps the last parsed listing, so on
        // a timeout the caller gets a listing without the serial, or a discarded value, and its
        // own assertions report that.
        WaitForStack([&] {
            ChildProcess::Result result = Ctl({"--json", "status"});
            if (result.exitCode != 0) return false;
            // The non-throwing parse turns malformed or partial output into a discarded value,
            // which makes this attempt fail and be retried instead of aborting the test.
            status = json::parse(result.out, nullptr, false);
            if (status.is_discarded()) return false;
            for (const json& device : status["devices"])
                if (device["serial"] == serial) return true;
            return false;
        });
        return status;
    }

    // What zel-usb-ctl shows of the names and the ranking, once it lists `serials`.
    std::string Names(const std::vector<std::string>& serials) const {
        std::string shown;
        WaitForStack([&] {
            ChildProcess::Result order = Ctl({"--json", "get", "order"});
            // The order is compared as a whole JSON array, so both membership and rank must match.
            // For example, after "set order ZF0002 ZF0001" only {"ZF0002", "ZF0001"} passes.
            if (order.exitCode != 0 || json::parse(order.out, nullptr, false) != json(serials))
                return false;
            ChildProcess::Result status = Ctl({"--json", "status"});
            ChildProcess::Result channels = Ctl({"--json", "channels", "--input"});
            if (status.exitCode != 0 || channels.exitCode != 0) return false;
            // This is cleared on each attempt so that a retry does not append to the text of a
            // failed one.
            shown.clear();
            const json devices = json::parse(status.out)["devices"];
            // Each device adds "serial=name " in listing order, then each input channel adds
            // "asio_name|". For example, "ZF0001=Desk Desk - Input 1|".
            for (const json& device : devices)
                shown += device["serial"].get<std::string>() + "=" +
                         device["name"].get<std::string>() + " ";
            for (const json& channel : json::parse(channels.out))
                shown += channel["asio_name"].get<std::string>() + "|";
            return true;
        });
        return shown;
    }

    // The daemon process, stopped and started again by the tests that check persistence or need
    // other options.
    ChildProcess m_daemon;
};

TEST_F(DriverdE2eTest, StatusListsTheCardBySerialWithItsChannelsAndRates) {
    const json status = StatusListing("ZF0001");
    ASSERT_TRUE(status.contains("devices")) << stack->Logs();
    ASSERT_EQ(status["devices"].size(), 1u) << status.dump();
    EXPECT_EQ(status["devices"][0]["name"], "Zel Fake USB");
    // The rates are expected exactly in this order, as an array and not as a set.
    EXPECT_EQ(status["rate"]["rates_hz"], json({44100, 48000, 88200, 96000}));
    EXPECT_EQ(status["rate"]["mode"], "manual");
    // The card's clock selector, read through its control device.
    ASSERT_EQ(status["clock_source"]["sources"].size(), 3u) << status.dump();
    EXPECT_EQ(status["clock_source"]["sources"][1]["name"], "S/PDIF");

    // This is the daemon's own status subcommand, not zel-usb-ctl's. It reports the PipeWire
    // connection, any problems, and the cards by USB vendor:product.
    ChildProcess::Result seen = stack->Run({ZEL_DRIVERD_BIN, "status"});
    ASSERT_EQ(seen.exitCode, 0) << seen.err;
    const json daemonStatus = json::parse(seen.out);
    EXPECT_EQ(daemonStatus["pipewire"], true);
    EXPECT_EQ(daemonStatus["problems"], json::array());
    ASSERT_EQ(daemonStatus["cards"].size(), 1u);
    EXPECT_EQ(daemonStatus["cards"][0]["usb"], "1234:abcd");

    ChildProcess::Result channels = Ctl({"--json", "channels"});
    ASSERT_EQ(channels.exitCode, 0) << channels.err;
    // Without --input the listing holds both directions, counted here: the fake card should give 2
    // inputs and 4 outputs.
    int inputs = 0, outputs = 0;
    for (const json& channel : json::parse(channels.out)) {
        EXPECT_EQ(channel["device_serial"], "ZF0001");
        (channel["direction"] == "input" ? inputs : outputs)++;
    }
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 4);
}

TEST_F(DriverdE2eTest, PluggingASecondCardIsOneArrivalWithItsUsbIds) {
    StatusListing("ZF0001");
    const std::string watchLog = stack->RunDir() + "/../watch.log";
    ChildProcess watch;
    // watch runs in the background and writes into watchLog, which the test polls.
    watch.Start({ZEL_CTL_BIN, "watch"}, stack->Environment(), watchLog);
    // watch hears of changes once it has registered for notifications.
    ASSERT_TRUE(WaitForStack([&] {
        ChildProcess::Result log = stack->Run({ZEL_DRIVERD_BIN, "log"});
        const json entries = json::parse(log.out, nullptr, false);
        if (!entries.is_array()) return false;
        for (const json& entry : entries)
            if (entry["code"] == IOCTL_REGISTER_NOTIFICATION_EVENT) return true;
        return false;
    })) << stack->Logs();

    // The second card differs from the first in card number, serial, product id and port, so its
    // arrival is not confused with the first card.
    zeltest::FakeUsbCard second;
    second.number = 8;
    second.serial = "ZF0002";
    second.productId = "abce";
    second.portPath = "1-3";
    stack->Plug(second);
    ASSERT_TRUE(WaitForStack([&] { return CountOf(ReadFile(watchLog), "device arrived: ZF0002"); }))
        << ReadFile(watchLog);
    const json status = StatusListing("ZF0002");
    EXPECT_EQ(status["devices"].size(), 2u) << status.dump();
    EXPECT_TRUE(std::filesystem::exists(stack->RunDir() + "/" + ZIVU_INTERFACE_CLASS +
                                        "/usb#vid_1234&pid_abce#ZF0002#"
                                        "{9c16e615-a7ac-458f-819f-718a8a11ef08}"));

    // The unplug's line comes after every event of the plug: by then each arrival is in.
    stack->Unplug(8);
    ASSERT_TRUE(WaitForStack([&] { return CountOf(ReadFile(watchLog), "device left: ZF0002"); }))
        << ReadFile(watchLog);
    const std::string lines = ReadFile(watchLog);
    // Exactly one arrival is expected. Several events of one plug each announced as an arrival
    // would count 2 or more here.
    EXPECT_EQ(CountOf(lines, "device arrived: ZF0002"), 1) << lines;
    EXPECT_EQ(CountOf(lines, "device left: ZF0002"), 1) << lines;
    // The first card is untouched, so watch must print nothing about it.
    EXPECT_EQ(CountOf(lines, "ZF0001"), 0) << lines;
    watch.Stop();
}

TEST_F(DriverdE2eTest, NamesAndRankingSurviveReplugAndRestart) {
    zeltest::FakeUsbCard second;
    second.number = 8;
    second.serial = "ZF0002";
    second.productId = "abce";
    second.portPath = "1-3";
    stack->Plug(second);
    // Before any setting, the names are the defaults, the order follows the plugs, and channel
    // names carry no device prefix.
    ASSERT_EQ(Names({"ZF0001", "ZF0002"}),
              "ZF0001=Zel Fake USB ZF0002=Zel Fake USB Input 1|Input 2|Input 1|Input 2|")
        << stack->Logs();

    // Each setting runs in turn. A failure names set[1], the setting's kind.
    for (const std::vector<std::string>& set : std::vector<std::vector<std::string>>{
             {"set", "device-name", "ZF0001", "Desk"},
             {"set", "channel-name", "--input", "ZF0001", "1", "Vocal"},
             {"set", "include-device-name", "on"},
             {"set", "order", "ZF0002", "ZF0001"}}) {
        ChildProcess::Result result = Ctl(set);
        EXPECT_EQ(result.exitCode, 0) << set[1] << ": " << result.err;
    }
    // include-device-name prefixes each channel with its device's name. Channel "1" renamed to
    // Vocal is the second input of Desk, so channel numbers here count from zero.
    const std::string named =
        "ZF0002=Zel Fake USB ZF0001=Desk "
        "Zel Fake USB - Input 1|Zel Fake USB - Input 2|Desk - Input 1|Desk - Vocal|";
    EXPECT_EQ(Names({"ZF0002", "ZF0001"}), named);

    // Card 7 is the first card. With it gone, the order must shrink to ZF0002 alone.
    stack->Unplug(7);
    EXPECT_EQ(Names({"ZF0002"}),
              "ZF0002=Zel Fake USB Zel Fake USB - Input 1|Zel Fake USB - Input 2|");
    zeltest::FakeUsbCard first;
    // The settings must follow the serial, not the card number.
    first.number = 9;  // another card number, as a replug may give
    stack->Plug(first);
    EXPECT_EQ(Names({"ZF0002", "ZF0001"}), named);

    // The restarted daemon is given the same options, so the names and ranking must come back from
    // what it kept across the restart.
    m_daemon.Stop();
    StartDaemon();
    EXPECT_EQ(Names({"ZF0002", "ZF0001"}), named) << ReadFile(stack->RunDir() + "/../driverd.log");
}

// Two cards with one serial (in two ports) are two devices, each with its own entry.
TEST_F(DriverdE2eTest, TwoCardsWithOneSerialAreTwoDevices) {
    // The twin keeps the first card's serial but sits on port 1-3, and is listed as "ZF0001@1-3".
    StatusListing("ZF0001");
    zeltest::FakeUsbCard twin;
    twin.number = 8;
    twin.portPath = "1-3";
    stack->Plug(twin);
    const json status = StatusListing("ZF0001@1-3");
    ASSERT_EQ(status["devices"].size(), 2u) << status.dump();
    // The bare serial is expected first in the listing.
    EXPECT_EQ(status["devices"][0]["serial"], "ZF0001");
    for (const char* serial : {"ZF0001", "ZF0001@1-3"})
        EXPECT_TRUE(std::filesystem::exists(stack->RunDir() + "/" + ZIVU_INTERFACE_CLASS +
                                            "/usb#vid_1234&pid_abcd#" + serial +
                                            "#{9c16e615-a7ac-458f-819f-718a8a11ef08}"))
            << serial;
}

// A user's daemon cannot be told to fail requests; a test starts one that can.
TEST_F(DriverdE2eTest, FaultInjectionOnlyWhenAsked) {
    StatusListing("ZF0001");
    // This asks the daemon to fail IOCTL_GET_DEVICE_LIST requests with status 5.
    const json fail{{"command", "fail"}, {"code", IOCTL_GET_DEVICE_LIST}, {"status", 5}};
    // The command goes over the daemon's control channel in the run directory. Delivery is
    // expected to succeed; the answer is returned either way.
    auto send = [&](const json& command) {
        json answer;
        std::string error;
        EXPECT_TRUE(zeldaemon::SendControlCommand("zel-usb-driverd", stack->RunDir(), command,
                                                  &answer, &error))
            << error;
        return answer;
    };
    json answer = send(fail);
    // The default daemon refuses the command, names the flag it needs in its error, and keeps
    // serving device lists.
    EXPECT_EQ(answer["ok"], false) << answer.dump();
    EXPECT_NE(answer.value("error", "").find("--allow-fault-injection"), std::string::npos);
    EXPECT_EQ(Ctl({"devices"}).exitCode, 0);

    m_daemon.Stop();
    StartDaemon({"--allow-fault-injection"});
    // The new daemon is polled until it lists the card again, before the command is sent.
    StatusListing("ZF0001");
    answer = send(fail);
    EXPECT_EQ(answer["ok"], true) << answer.dump();
    // With the injected failure in place, zel-usb-ctl devices now exits non-zero.
    EXPECT_NE(Ctl({"devices"}).exitCode, 0);
}

}  // namespace
