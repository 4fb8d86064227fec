// zel-usb-driverd's settings writes with the real programs against the private PipeWire
// stack: the rate reaches the card's running node, the depths land in PipeWire's settings
// and come back after PipeWire is killed, the clock source reaches the fake card's
// selector, and a busy, streaming, slow or vanishing card is answered in time.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "driver/ZivuUsbDriver.h"
#include "support/ScopedEnv.h"
#include "support/pipewire/PipeWireTest.h"

namespace {

using nlohmann::json;
using zeltest::ChildProcess;
using zeltest::WaitForStack;

class DriverdSettingsE2eTest : public zeltest::PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StartDaemon();
        ASSERT_TRUE(WaitForStack([&] {
            return Get("clock-source").value("sources", json()).size() == 3;
        })) << stack->Logs();
    }
    void TearDown() override {
        m_daemon.Stop();
        PipeWireTest::TearDown();
    }
    void StartDaemon() {
        m_daemon.Start({ZEL_DRIVERD_BIN, "serve", "--procfs-root", stack->ProcRoot(),
                        "--sysfs-root", stack->SysRoot(), "--state", StatePath()},
                       stack->Environment(), stack->RunDir() + "/../driverd.log");
    }
    std::string StatePath() const { return stack->RunDir() + "/../driverd-state.json"; }

    ChildProcess::Result Ctl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{ZEL_CTL_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        return stack->Run(argv);
    }
    json Get(const std::string& setting) const {
        const ChildProcess::Result result = Ctl({"--json", "get", setting});
        if (result.exitCode != 0) return json::object();
        json value = json::parse(result.out, nullptr, false);
        return value.is_object() ? value : json::object();
    }
    // A key of PipeWire's settings metadata as another program reads it.
    std::string Setting(const std::string& key) const {
        const std::string out = stack->Run({"pw-metadata", "-n", "settings", "0", key}).out;
        const std::string mark = "value:'";
        const auto at = out.find(mark);
        if (at == std::string::npos) return "";
        return out.substr(at + mark.size(), out.find('\'', at + mark.size()) - at - mark.size());
    }
    // A node of the card runs (as PipeWire lists it).
    bool CardRuns(int number) const {
        for (const json& object : stack->Dump()) {
            const json info = object.value("info", json::object());
            const json props = info.value("props", json::object());
            if (props.contains("api.alsa.pcm.card") &&
                props["api.alsa.pcm.card"].dump().find(std::to_string(number)) !=
                    std::string::npos &&
                info.value("state", "") == "running")
                return true;
        }
        return false;
    }
    void AddProAudioClient() const {
        ASSERT_EQ(stack
                      ->Run({"pw-cli", "create-node", "adapter",
                             "{ factory.name = support.null-audio-sink node.name = pro-client "
                             "client.api = jack media.class = Audio/Sink object.linger = true }"})
                      .exitCode,
                  0);
    }

    ChildProcess m_daemon;
};

TEST_F(DriverdSettingsE2eTest, RateReachesTheRunningNodeAndOnlyTheCardsRatesAreTaken) {
    stack->StartStreaming(7);
    ChildProcess::Result set = Ctl({"set", "rate", "96000"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // The rate told is the node's running one.
    EXPECT_TRUE(WaitForStack([&] { return Get("rate").value("hz", 0) == 96000; }))
        << Get("rate").dump();
    EXPECT_EQ(Setting("clock.force-rate"), "96000");

    // zel-usb-ctl checks the rate against the daemon's list, which is the card's; the
    // daemon itself refuses it too (PipeWire would run it).
    set = Ctl({"set", "rate", "192000"});
    EXPECT_NE(set.exitCode, 0);
    EXPECT_NE(set.err.find("not offered"), std::string::npos) << set.err;
    {
        zeltest::ScopedEnv runDir("XDG_RUNTIME_DIR", stack->RunDir());
        CZivuUsbDriver driver;
        ASSERT_EQ(driver.Open(ZIVU_DRIVER_NAME), 0u);
        EXPECT_EQ(driver.SetSampleRate(192000), static_cast<std::uint32_t>(EINVAL));
    }
    EXPECT_EQ(Setting("clock.force-rate"), "96000");

    // Another program forcing a rate: adopted and shown.
    stack->Run({"pw-metadata", "-n", "settings", "0", "clock.force-rate", "44100"});
    EXPECT_TRUE(WaitForStack([&] { return Get("rate").value("hz", 0) == 44100; }))
        << Get("rate").dump();

    // A program holding the card outside PipeWire: the streaming refusal.
    stack->StopStreaming(7);
    ASSERT_TRUE(WaitForStack([&] { return !CardRuns(7); }));
    stack->SetStream0Running(7, true);
    set = Ctl({"set", "rate", "48000"});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.err.find("Audio Streaming is in progress"), std::string::npos) << set.err;
}

TEST_F(DriverdSettingsE2eTest, DepthsLandInPipeWireAndComeBackAfterItIsKilled) {
    AddProAudioClient();
    ASSERT_EQ(Ctl({"set", "wdm-depth", "10ms"}).exitCode, 0);
    ASSERT_TRUE(WaitForStack([&] {
        return Ctl({"set", "asio-depth", "5ms"}).exitCode == 0 &&
               Setting("clock.force-quantum") == "128";
    })) << Setting("clock.force-quantum")
        << Ctl({"set", "asio-depth", "5ms"}).err;
    EXPECT_EQ(Setting("clock.max-quantum"), "256");
    // What runs is told: 128 frames at 48 kHz, not the 5 ms asked.
    EXPECT_EQ(Get("asio-depth").value("us", 0), 2667) << Get("asio-depth").dump();

    stack->KillPipeWire();
    EXPECT_TRUE(WaitForStack([&] { return Setting("clock.max-quantum") == "256"; }))
        << stack->Logs();
    AddProAudioClient();  // the old one went with the server
    EXPECT_TRUE(WaitForStack([&] { return Setting("clock.force-quantum") == "128"; }))
        << stack->Logs();
    EXPECT_EQ(Get("wdm-depth").value("us", 0), 5334);

    // A pro-audio client setting its own buffer size is adopted.
    stack->Run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "512"});
    EXPECT_TRUE(WaitForStack([&] { return Get("asio-depth").value("us", 0) == 10667; }))
        << Get("asio-depth").dump();
}

TEST_F(DriverdSettingsE2eTest, ClockSourceReachesTheCardAndOutsideChangesAreSeen) {
    ChildProcess::Result set = Ctl({"set", "clock-source", "S/PDIF"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(stack->Clock(7).current, 1u);
    EXPECT_EQ(Get("clock-source").value("name", ""), "S/PDIF");

    stack->ChangeClock(7, [](zelfake::ClockState& state) { state.current = 0; });
    EXPECT_TRUE(WaitForStack([&] { return Get("clock-source").value("name", "") == "Internal"; }));

    // Refused while the card streams, and when the card itself says it is busy.
    for (bool busy : {false, true}) {
        stack->SetStream0Running(7, !busy);
        stack->ChangeClock(7, [&](zelfake::ClockState& state) { state.busy = busy; });
        set = Ctl({"set", "clock-source", "S/PDIF"});
        EXPECT_EQ(set.exitCode, 1) << busy;
        EXPECT_NE(set.err.find("Audio Streaming is in progress"), std::string::npos) << set.err;
        EXPECT_EQ(stack->Clock(7).current, 0u);
    }
}

// A write the card takes 2 s for is answered ETIMEDOUT inside the panel's limit; it is
// told when it lands. A card unplugged while a write hangs leaves a daemon that answers.
TEST_F(DriverdSettingsE2eTest, SlowAndVanishingCardsAreAnsweredInTime) {
    stack->ChangeClock(7, [](zelfake::ClockState& state) { state.delayMs = 2000; });
    ChildProcess::Result set = Ctl({"set", "clock-source", "S/PDIF"});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.err.find("timed out"), std::string::npos) << set.err;
    EXPECT_TRUE(WaitForStack([&] { return Get("clock-source").value("name", "") == "S/PDIF"; }));

    set = Ctl({"set", "clock-source", "Internal"});
    EXPECT_EQ(set.exitCode, 1);
    ASSERT_TRUE(stack->WriteInProgress(7));
    stack->Unplug(7);
    EXPECT_TRUE(WaitForStack([&] {
        const ChildProcess::Result status = Ctl({"--json", "devices"});
        return status.exitCode == 0 && json::parse(status.out, nullptr, false) == json::array();
    }));
    EXPECT_EQ(Ctl({"--json", "get", "rate"}).exitCode, 0);
}

// Requests while PipeWire is killed and comes back: each is answered (done or refused,
// never left hanging), the daemon stays, and the depth is in effect again afterwards.
TEST_F(DriverdSettingsE2eTest, RequestsDuringAPipeWireKillAreAnswered) {
    ASSERT_EQ(Ctl({"set", "wdm-depth", "10ms"}).exitCode, 0);
    std::vector<int> exits;
    std::thread requests([&] {
        for (int i = 0; i < 20; ++i)
            exits.push_back(Ctl({"set", "wdm-depth", i % 2 ? "10ms" : "20ms"}).exitCode);
    });
    stack->KillPipeWire();
    requests.join();
    for (int exit : exits) EXPECT_TRUE(exit == 0 || exit == 1) << exit;
    // The daemon reconnects on its own schedule and learns the running rate again; until
    // then a depth cannot be turned into a quantum and is refused, not guessed.
    ASSERT_TRUE(WaitForStack([&] {
        return Ctl({"set", "wdm-depth", "10ms"}).exitCode == 0;
    })) << stack->Logs();
    EXPECT_TRUE(WaitForStack([&] { return Setting("clock.max-quantum") == "256"; }));
    const ChildProcess::Result seen = stack->Run({ZEL_DRIVERD_BIN, "status"});
    ASSERT_EQ(seen.exitCode, 0) << seen.err;
    EXPECT_EQ(json::parse(seen.out)["cards"].size(), 1u) << seen.out;
}

// A stopped PipeWire holds no request past the panel's limit; the rate it takes once it
// runs again is shown and kept.
TEST_F(DriverdSettingsE2eTest, AStoppedPipeWireIsAnsweredInTime) {
    ASSERT_EQ(::kill(stack->PipeWirePid(), SIGSTOP), 0);
    const ChildProcess::Result set = Ctl({"set", "rate", "96000"});
    ASSERT_EQ(::kill(stack->PipeWirePid(), SIGCONT), 0);
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_NE(set.err.find("timed out"), std::string::npos) << set.err;
    EXPECT_TRUE(WaitForStack([&] { return Get("rate").value("hz", 0) == 96000; }))
        << Get("rate").dump();
    EXPECT_EQ(Ctl({"--json", "get", "asio-depth"}).exitCode, 0);
}

// The chosen settings are the daemon's: a restarted daemon puts them into effect again.
TEST_F(DriverdSettingsE2eTest, ChosenSettingsSurviveADaemonRestart) {
    ASSERT_EQ(Ctl({"set", "wdm-depth", "20ms"}).exitCode, 0);
    ASSERT_EQ(Ctl({"set", "stream-depth", "2ms"}).exitCode, 0);
    m_daemon.Stop();
    stack->Run({"pw-metadata", "-n", "settings", "0", "clock.max-quantum", "2048"});
    StartDaemon();
    EXPECT_TRUE(WaitForStack([&] { return Setting("clock.max-quantum") == "512"; }));
    EXPECT_TRUE(WaitForStack([&] { return Get("stream-depth").value("us", 0) == 2000; }))
        << Get("stream-depth").dump();
}

// A card that comes back gets its own settings again: its stream depth, and its clock
// source when that has a signal. WirePlumber restarting changes nothing.
TEST_F(DriverdSettingsE2eTest, ACardThatComesBackGetsItsSettingsAgain) {
    ASSERT_EQ(Ctl({"set", "stream-depth", "2ms"}).exitCode, 0);
    ASSERT_EQ(Ctl({"set", "clock-source", "S/PDIF"}).exitCode, 0);
    stack->Unplug(7);
    ASSERT_TRUE(WaitForStack([&] {
        return Ctl({"--json", "devices"}).out.find("ZF0001") == std::string::npos;
    }));
    stack->Plug(zeltest::FakeUsbCard{}, /*freshState=*/true);  // its selector back on Internal
    EXPECT_TRUE(WaitForStack([&] { return stack->Clock(7).current == 1u; })) << stack->Logs();
    EXPECT_TRUE(WaitForStack([&] { return Get("stream-depth").value("us", 0) == 2000; }))
        << Get("stream-depth").dump();

    // The session manager makes the card's nodes anew with their own headroom; the daemon
    // puts the chosen depth back once it sees them, a moment after the stack is up.
    stack->KillWirePlumber();
    stack->Start();
    EXPECT_TRUE(WaitForStack([&] { return Get("stream-depth").value("us", 0) == 2000; }))
        << Get("stream-depth").dump();
    EXPECT_EQ(Get("clock-source").value("name", ""), "S/PDIF");
}

// A stalled server makes the card underrun; the drop-out count shows it.
TEST_F(DriverdSettingsE2eTest, AnUnderrunRaisesTheDropOutCount) {
    stack->StartStreaming(7);
    auto dropouts = [&] {
        const ChildProcess::Result status = Ctl({"--json", "status"});
        const json parsed = json::parse(status.out, nullptr, false);
        return parsed.is_object() ? parsed.value("dropouts", -1) : -1;
    };
    ASSERT_TRUE(WaitForStack([&] { return dropouts() >= 0; }));
    const int before = dropouts();
    ASSERT_EQ(::kill(stack->PipeWirePid(), SIGSTOP), 0);
    // Time passing is the point: the card plays on while its server is stopped, longer
    // than its buffer lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(::kill(stack->PipeWirePid(), SIGCONT), 0);
    EXPECT_TRUE(WaitForStack([&] { return dropouts() > before; }))
        << before << " " << stack->Logs();
}

}  // namespace
