// The unchanged panel against zel-usb-driverd on the private PipeWire stack, read and
// driven over the accessibility bus on a private Xvfb: it lists the fake card, follows
// rate and clock source changes made by other programs, shows the card's drop-outs,
// finds a daemon that starts after it, and sets the card's clock source and rate,
// explaining a clock source refused while the card streams.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/pipewire/PipeWireTest.h"

namespace {

using nlohmann::json;
using zeltest::ChildProcess;

// The panel is read over the accessibility bus by a script: a longer deadline and interval.
bool WaitFor(const std::function<bool()>& done) {
    return zeltest::WaitForStack(done, std::chrono::seconds(30), std::chrono::milliseconds(100));
}

class DriverdPanelE2eTest : public zeltest::PipeWireTest {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "/usr/libexec/at-spi-bus-launcher"})
            if (ChildProcess::Find(tool).empty() && !std::ifstream(tool)) return Missing(tool);
        if (std::system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0)
            return Missing("python3-pyatspi");
        PipeWireTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;

        // Children take the process's environment with the stack's own on top.
        for (const auto& [name, value] : {std::pair{"QT_QPA_PLATFORM", "xcb"},
                                          {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                          {"LANG", "C"},
                                          {"LC_ALL", "C"},
                                          {"LANGUAGE", ""}})
            m_env.push_back(std::make_unique<zeltest::ScopedEnv>(name, value));
        // -displayfd 1: Xvfb picks a free display and prints its number into its log.
        const std::string xvfbLog = Log("xvfb");
        m_xvfb.Start({"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                      "1024x768x24"},
                     stack->Environment(), xvfbLog);
        std::string display;
        ASSERT_TRUE(WaitFor([&] {
            std::ifstream log(xvfbLog);
            for (std::string line; std::getline(log, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    display = ":" + line;
            return !display.empty();
        })) << "Xvfb did not start";
        m_env.push_back(std::make_unique<zeltest::ScopedEnv>("DISPLAY", display));
        // The accessibility bus, registered on the stack's private session bus.
        m_atspi.Start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
                      stack->Environment(), Log("atspi"));
    }

    void TearDown() override {
        if (HasFailure()) std::cout << Logs() << "\n";
        m_panel.Stop();
        m_daemon.Stop();
        m_atspi.Stop();
        m_xvfb.Stop();
        m_env.clear();
        PipeWireTest::TearDown();
    }

    void Missing(const std::string& tool) {
        const char* required = std::getenv("ZEL_E2E_TOOLS_REQUIRED");
        if (required && std::string(required) == "1")
            FAIL() << tool << " is missing; scripts/setup test installs it";
        GTEST_SKIP() << tool << " is not installed (scripts/setup test installs it)";
    }

    std::string Log(const std::string& name) const {
        return stack->RunDir() + "/../" + name + ".log";
    }
    std::string Logs() const {
        std::string text = stack ? stack->Logs() : "";
        for (const char* name : {"driverd", "panel", "atspi"}) {
            std::ifstream log(Log(name));
            text += std::string("---- ") + name + "\n" +
                    std::string(std::istreambuf_iterator<char>(log), {}) + "\n";
        }
        return text;
    }

    void StartDaemon() {
        m_daemon.Start(
            {ZEL_DRIVERD_BIN, "serve", "--procfs-root", stack->ProcRoot(), "--sysfs-root",
             stack->SysRoot(), "--state", stack->RunDir() + "/../driverd-state.json"},
            stack->Environment(), Log("driverd"));
    }
    void StartPanel() { m_panel.Start({ZEL_CPL_BIN}, stack->Environment(), Log("panel")); }

    ChildProcess::Result Ctl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{ZEL_CTL_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        return stack->Run(argv);
    }

    // What the panel shows, read over the accessibility bus; null while it cannot tell.
    json Probe(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"/usr/bin/python3", ZEL_PANEL_PROBE,
                                      std::to_string(m_panel.Pid())};
        argv.insert(argv.end(), args.begin(), args.end());
        const ChildProcess::Result result = stack->Run(argv);
        return result.exitCode == 0 ? json::parse(result.out, nullptr, false) : json();
    }
    json Shows(const std::string& page, const std::string& key) const {
        const json shown = Probe({"show", page});
        return shown.is_object() ? shown.value(key, json()) : json();
    }
    // The card as the panel's pages show it: its row on the devices page (name, serial)
    // and the number of rows on each channel page.
    bool ShowsTheCard(const std::string& name) const {
        return Shows("Devices", "devices") == json::array({json::array({name, "ZF0001"})}) &&
               Shows("Input Channels", "channels").size() == 2 &&
               Shows("Output Channels", "channels").size() == 4;
    }
    std::string CardName() const {
        const json devices = json::parse(Ctl({"--json", "devices"}).out, nullptr, false);
        return devices.is_array() && devices.size() == 1 ? devices[0].value("name", "") : "";
    }

    std::vector<std::unique_ptr<zeltest::ScopedEnv>> m_env;
    ChildProcess m_xvfb, m_atspi, m_daemon, m_panel;
};

TEST_F(DriverdPanelE2eTest, PanelFollowsTheCardsRateClockSourceAndDropOuts) {
    StartDaemon();
    ASSERT_TRUE(WaitFor([&] { return !CardName().empty(); })) << Logs();
    StartPanel();
    EXPECT_TRUE(WaitFor([&] { return ShowsTheCard(CardName()); }))
        << Probe({"show", "Devices"}).dump() << Probe({"show", "Input Channels"}).dump();

    stack->StartStreaming(7);
    struct Change {
        const char* what;
        std::function<void()> make;
        const char* key;
        std::string shown;
    };
    const Change changes[] = {
        {"another program forces the rate",
         [&] {
             stack->Run({"pw-metadata", "-n", "settings", "0", "clock.force-rate", "44100"});
         },
         "rate", "44.1 kHz"},
        {"zel-usb-ctl sets the rate",
         [&] {
             ASSERT_EQ(Ctl({"set", "rate", "96000"}).exitCode, 0);
         },
         "rate", "96.0 kHz"},
        {"the card's selector is switched outside",
         [&] { stack->ChangeClock(7, [](zelfake::ClockState& state) { state.current = 1; }); },
         "source", "S/PDIF"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        EXPECT_TRUE(WaitFor([&] { return Shows("Synchronisation", change.key) == change.shown; }))
            << Probe({"show", "Synchronisation"}).dump();
    }
    // For the documentation: the synchronisation page against the fake card.
    if (const char* dir = std::getenv("ZEL_DRIVERD_SCREENSHOT_DIR")) {
        const std::string windows =
            stack
                ->Run({"xdotool", "search", "--pid", std::to_string(m_panel.Pid()), "--name",
                       "Control Panel$"})
                .out;
        stack->Run({"import", "-window", windows.substr(0, windows.find('\n')),
                    std::string(dir) + "/driverd-sync.png"});
    }

    // The settings page shows the depths as they run, between the slider's steps too.
    for (const auto& [setting, index] : {std::pair{"asio-depth", 0}, {"wdm-depth", 1}}) {
        const json depth = json::parse(Ctl({"--json", "get", setting}).out, nullptr, false);
        ASSERT_TRUE(depth.is_object()) << setting;
        const std::string samples = std::to_string(depth.value("samples", 0)) + " samples";
        EXPECT_TRUE(WaitFor([&, position = index] {  // clang 14 cannot capture a binding
            const json shown = Shows("Settings", "depths");
            return shown.size() == 2 && shown[position].get<std::string>().ends_with(samples);
        })) << setting
            << ": " << depth.dump() << " " << Probe({"show", "Settings"}).dump();
    }

    // The settings page shows the card's drop-outs while it is open.
    const auto dropOuts = [&] {
        const json text = Shows("Settings", "dropouts");
        return text.is_string() && !text.get<std::string>().empty()
                   ? std::stol(text.get<std::string>())
                   : -1L;
    };
    ASSERT_TRUE(WaitFor([&] { return dropOuts() >= 0; })) << Probe({"show", "Settings"}).dump();
    const long before = dropOuts();
    ASSERT_EQ(::kill(stack->PipeWirePid(), SIGSTOP), 0);
    // Time passing is the point: the card plays on while its server is stopped, longer
    // than its buffer lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(::kill(stack->PipeWirePid(), SIGCONT), 0);
    EXPECT_TRUE(WaitFor([&] { return dropOuts() > before; })) << before;
}

TEST_F(DriverdPanelE2eTest, PanelStartedFirstFindsTheDaemonAndSetsTheCardsClockAndRate) {
    StartPanel();
    // The panel runs without a driver first: its frame is on the accessibility bus.
    ASSERT_TRUE(WaitFor([&] { return Probe({"alerts"}).is_object(); })) << Logs();
    StartDaemon();
    ASSERT_TRUE(WaitFor([&] { return !CardName().empty(); })) << Logs();
    EXPECT_TRUE(WaitFor([&] { return ShowsTheCard(CardName()); }))
        << Probe({"show", "Devices"}).dump();

    // The card streams, and the kernel's stream file says so.
    stack->StartStreaming(7);
    stack->SetStream0Running(7, true);
    ASSERT_TRUE(WaitFor([&] {
        return Probe({"choose-source", "S/PDIF"}).is_object();
    })) << Probe({"show", "Synchronisation"}).dump();
    const auto streamingBoxShown = [&] {
        const json shown = Probe({"alerts"});
        return shown.is_object() && shown["alerts"].size() == 1 &&
               shown["alerts"][0]["labels"].dump().find(
                   "Select Clock Source failed, Audio Streaming is in progress.") !=
                   std::string::npos;
    };
    EXPECT_TRUE(WaitFor(streamingBoxShown)) << Probe({"alerts"}).dump();
    EXPECT_EQ(stack->Clock(7).current, 0u);

    // Once the card is idle the same choices reach it, and no box opens.
    ASSERT_TRUE(WaitFor([&] { return Probe({"dismiss"}) == json{{"alerts", json::array()}}; }));
    stack->StopStreaming(7);
    stack->SetStream0Running(7, false);
    ASSERT_TRUE(WaitFor([&] { return Probe({"choose-source", "S/PDIF"}).is_object(); }));
    EXPECT_TRUE(WaitFor([&] { return stack->Clock(7).current == 1u; }));
    ASSERT_TRUE(WaitFor([&] { return Probe({"choose-rate", "96.0 kHz"}).is_object(); }));
    EXPECT_TRUE(WaitFor([&] {
        const json rate = json::parse(Ctl({"--json", "get", "rate"}).out, nullptr, false);
        return rate.is_object() && rate.value("hz", 0) == 96000;
    }));
    EXPECT_EQ(Probe({"alerts"}), json({{"alerts", json::array()}}));
}

}  // namespace
