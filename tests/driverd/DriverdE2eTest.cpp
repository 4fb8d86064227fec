// zel-usb-driverd against the private PipeWire stack, with the real programs: the fake
// card is listed by its serial with its channels and rates, and a plug is one arrival.
// The settings' writes are DriverdSettingsE2eTest's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pipewire/PipeWireTest.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using nlohmann::json;
using zeltest::ChildProcess;

// Polls `done` until it holds; the limit only ends a test that would hang.
template <typename Done>
bool WaitFor(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class DriverdE2eTest : public zeltest::PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_daemon.Start({ZEL_DRIVERD_BIN, "serve", "--procfs-root", stack->ProcRoot(),
                        "--sysfs-root", stack->SysRoot()},
                       stack->Environment(), stack->RunDir() + "/../driverd.log");
    }
    void TearDown() override {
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
        WaitFor([&] {
            ChildProcess::Result result = Ctl({"--json", "status"});
            if (result.exitCode != 0) return false;
            status = json::parse(result.out, nullptr, false);
            if (status.is_discarded()) return false;
            for (const json& device : status["devices"])
                if (device["serial"] == serial) return true;
            return false;
        });
        return status;
    }

    ChildProcess m_daemon;
};

TEST_F(DriverdE2eTest, StatusListsTheCardBySerialWithItsChannelsAndRates) {
    const json status = StatusListing("ZF0001");
    ASSERT_TRUE(status.contains("devices")) << stack->Logs();
    ASSERT_EQ(status["devices"].size(), 1u) << status.dump();
    EXPECT_EQ(status["devices"][0]["name"], "Zel Fake USB");
    EXPECT_EQ(status["rate"]["rates_hz"], json({44100, 48000, 88200, 96000}));
    EXPECT_EQ(status["rate"]["mode"], "manual");
    // The card's clock selector, read through its control device.
    ASSERT_EQ(status["clock_source"]["sources"].size(), 3u) << status.dump();
    EXPECT_EQ(status["clock_source"]["sources"][1]["name"], "S/PDIF");

    ChildProcess::Result seen = stack->Run({ZEL_DRIVERD_BIN, "status"});
    ASSERT_EQ(seen.exitCode, 0) << seen.err;
    const json daemonStatus = json::parse(seen.out);
    EXPECT_EQ(daemonStatus["pipewire"], true);
    EXPECT_EQ(daemonStatus["problems"], json::array());
    ASSERT_EQ(daemonStatus["cards"].size(), 1u);
    EXPECT_EQ(daemonStatus["cards"][0]["usb"], "1234:abcd");

    ChildProcess::Result channels = Ctl({"--json", "channels"});
    ASSERT_EQ(channels.exitCode, 0) << channels.err;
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
    watch.Start({ZEL_CTL_BIN, "watch"}, stack->Environment(), watchLog);
    // watch hears of changes once it has registered for notifications.
    ASSERT_TRUE(WaitFor([&] {
        ChildProcess::Result log = stack->Run({ZEL_DRIVERD_BIN, "log"});
        const json entries = json::parse(log.out, nullptr, false);
        if (!entries.is_array()) return false;
        for (const json& entry : entries)
            if (entry["code"] == IOCTL_REGISTER_NOTIFICATION_EVENT) return true;
        return false;
    })) << stack->Logs();

    zeltest::FakeUsbCard second;
    second.number = 8;
    second.serial = "ZF0002";
    second.productId = "abce";
    second.portPath = "1-3";
    stack->Plug(second);
    ASSERT_TRUE(WaitFor([&] { return CountOf(ReadFile(watchLog), "device arrived: ZF0002"); }))
        << ReadFile(watchLog);
    const json status = StatusListing("ZF0002");
    EXPECT_EQ(status["devices"].size(), 2u) << status.dump();
    EXPECT_TRUE(std::filesystem::exists(stack->RunDir() + "/" + ZIVU_INTERFACE_CLASS +
                                        "/usb#vid_1234&pid_abce#ZF0002#"
                                        "{9c16e615-a7ac-458f-819f-718a8a11ef08}"));

    // The unplug's line comes after every event of the plug: by then each arrival is in.
    stack->Unplug(8);
    ASSERT_TRUE(WaitFor([&] { return CountOf(ReadFile(watchLog), "device left: ZF0002"); }))
        << ReadFile(watchLog);
    const std::string lines = ReadFile(watchLog);
    EXPECT_EQ(CountOf(lines, "device arrived: ZF0002"), 1) << lines;
    EXPECT_EQ(CountOf(lines, "device left: ZF0002"), 1) << lines;
    EXPECT_EQ(CountOf(lines, "ZF0001"), 0) << lines;
    watch.Stop();
}

}  // namespace
