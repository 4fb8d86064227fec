// The PipeWire fixture itself: the stack starts in order and leaves no process behind,
// the fake card is what the daemon will look for (nodes, hw:N controls, /proc and sysfs
// files), plugs and unplugs at run time, sends control events, and really underruns.
#include <alsa/asoundlib.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "support/WaitUntil.h"
#include "support/pipewire/PipeWireTest.h"

namespace {

namespace fs = std::filesystem;
using zeltest::PipeWireTest;
using zeltest::WaitUntil;

// PIDs of the processes whose environment points into `runDir`: whatever the stack
// started, directly or not.
std::vector<int> ProcessesUsing(const std::string& runDir) {
    std::vector<int> pids;
    const std::string marker = "XDG_RUNTIME_DIR=" + runDir;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(file, variable, '\0'))
            if (variable == marker) pids.push_back(std::stoi(name));
    }
    return pids;
}

// A property as text, whether pw-dump gives it as a string or a number.
std::string Prop(const nlohmann::json& props, const char* key) {
    if (!props.contains(key)) return {};
    return props[key].is_string() ? props[key].get<std::string>() : props[key].dump();
}

bool Gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH; }

// An open control device with events subscribed, and the events read from it.
class ControlEvents {
public:
    explicit ControlEvents(const std::string& name) {
        if (snd_ctl_open(&m_ctl, name.c_str(), SND_CTL_NONBLOCK) < 0) m_ctl = nullptr;
        if (m_ctl) snd_ctl_subscribe_events(m_ctl, 1);
    }
    ~ControlEvents() {
        if (m_ctl) snd_ctl_close(m_ctl);
    }
    snd_ctl_t* Handle() const { return m_ctl; }

    // Waits for a value event of the element `name`.
    bool WaitFor(const std::string& name) {
        return WaitUntil([&] {
            pollfd fds[4];
            const int count = snd_ctl_poll_descriptors(m_ctl, fds, 4);
            if (count <= 0 || ::poll(fds, count, 0) <= 0) return false;
            unsigned short revents = 0;
            snd_ctl_poll_descriptors_revents(m_ctl, fds, count, &revents);
            snd_ctl_event_t* event;
            snd_ctl_event_alloca(&event);
            bool seen = false;
            while (snd_ctl_read(m_ctl, event) > 0)
                seen = seen || ((snd_ctl_event_elem_get_mask(event) & SND_CTL_EVENT_MASK_VALUE) &&
                                name == snd_ctl_event_elem_get_name(event));
            return seen;
        });
    }

private:
    snd_ctl_t* m_ctl = nullptr;
};

int WriteSelector(snd_ctl_t* ctl, const std::string& name, unsigned item) {
    snd_ctl_elem_value_t* value;
    snd_ctl_elem_value_alloca(&value);
    snd_ctl_elem_value_set_interface(value, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_value_set_name(value, name.c_str());
    snd_ctl_elem_value_set_enumerated(value, 0, item);
    return snd_ctl_elem_write(ctl, value);
}

using PipeWireFixtureTest = PipeWireTest;

TEST_F(PipeWireFixtureTest, StartsInOrderAndLeavesNoProcessOverTwentyCycles) {
    stack->Stop();
    for (int cycle = 0; cycle < 20; ++cycle) {
        const auto begin = std::chrono::steady_clock::now();
        stack->Start();
        const auto took = std::chrono::steady_clock::now() - begin;
        // A figure for the record, not a limit: shared machines are too noisy for one.
        std::cout << "start " << cycle << ": "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
        const pid_t pids[] = {stack->BusPid(), stack->PipeWirePid(), stack->WirePlumberPid()};
        for (pid_t pid : pids) ASSERT_GT(pid, 0);
        ASSERT_EQ(stack->NodeIds(7).size(), 2u);
        stack->Stop();
        for (pid_t pid : pids) EXPECT_TRUE(Gone(pid)) << "pid " << pid << " in cycle " << cycle;
        EXPECT_EQ(ProcessesUsing(stack->RunDir()), std::vector<int>{}) << "cycle " << cycle;
    }
}

TEST_F(PipeWireFixtureTest, ListsTheFakeCardAsAUsbCardWithItsFiles) {
    int nodes = 0;
    for (const nlohmann::json& object : stack->Dump()) {
        if (object.value("type", "") != "PipeWire:Interface:Node") continue;
        const nlohmann::json& props = object["info"]["props"];
        if (Prop(props, "api.alsa.pcm.card") != "7") continue;
        ++nodes;
        EXPECT_EQ(Prop(props, "device.bus"), "usb");
        EXPECT_EQ(Prop(props, "audio.channels"),
                  Prop(props, "media.class") == "Audio/Sink" ? "4" : "2");
    }
    EXPECT_EQ(nodes, 2);
    EXPECT_TRUE(fs::exists(stack->ProcRoot() + "/asound/card7/stream0"));
    std::ifstream serial(stack->SysRoot() + "/class/sound/card7/device/../serial");
    std::string text;
    std::getline(serial, text);
    EXPECT_EQ(text, "ZF0001");
}

TEST_F(PipeWireFixtureTest, PlugsAndUnplugsACardAtRunTime) {
    zeltest::FakeUsbCard second;
    second.number = 8;
    second.serial = "";
    stack->Plug(second);
    EXPECT_EQ(stack->NodeIds(8).size(), 2u);
    stack->UseInThisProcess();
    snd_ctl_t* ctl = nullptr;
    ASSERT_EQ(snd_ctl_open(&ctl, "hw:8", 0), 0);
    snd_ctl_close(ctl);

    stack->Unplug(8);
    EXPECT_TRUE(stack->NodeIds(8).empty());
    EXPECT_EQ(stack->NodeIds(7).size(), 2u);
    EXPECT_FALSE(fs::exists(stack->ProcRoot() + "/asound/card8"));
    EXPECT_FALSE(fs::exists(stack->SysRoot() + "/class/sound/card8"));
    EXPECT_EQ(snd_ctl_open(&ctl, "hw:8", 0), -ENODEV);
}

TEST_F(PipeWireFixtureTest, SelectorSendsEventsForChangesFromAnywhere) {
    stack->UseInThisProcess();
    ControlEvents events("hw:7");
    ASSERT_NE(events.Handle(), nullptr);
    const std::string selector = stack->Clock(7).selector;

    // Another process's change, through the card's state.
    stack->ChangeClock(7, [](zelfake::ClockState& state) { state.current = 1; });
    EXPECT_TRUE(events.WaitFor(selector));
    stack->ChangeClock(7, [](zelfake::ClockState& state) { state.valid[2] = true; });
    EXPECT_TRUE(events.WaitFor("ADAT Validity"));

    // A write through another handle.
    snd_ctl_t* writer = nullptr;
    ASSERT_EQ(snd_ctl_open(&writer, "hw:7", 0), 0);
    EXPECT_EQ(WriteSelector(writer, selector, 2), 0);
    EXPECT_TRUE(events.WaitFor(selector));
    EXPECT_EQ(stack->Clock(7).current, 2u);

    stack->ChangeClock(7, [](zelfake::ClockState& state) { state.busy = true; });
    EXPECT_EQ(WriteSelector(writer, selector, 0), -EBUSY);
    EXPECT_EQ(stack->Clock(7).current, 2u);
    snd_ctl_close(writer);
}

TEST_F(PipeWireFixtureTest, AStalledServerUnderrunsTheCard) {
    stack->StartStreaming(7);
    const unsigned long before = stack->Xruns(7);
    ASSERT_EQ(::kill(stack->PipeWirePid(), SIGSTOP), 0);
    // Time passing is the point: the card plays on while its client is stopped, longer
    // than its buffer lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(::kill(stack->PipeWirePid(), SIGCONT), 0);
    EXPECT_TRUE(WaitUntil([&] { return stack->Xruns(7) > before; })) << stack->Logs();
}

TEST_F(PipeWireFixtureTest, BringsTheCardBackAfterPipeWireIsKilled) {
    const pid_t old = stack->PipeWirePid();
    stack->KillPipeWire();
    EXPECT_NE(stack->PipeWirePid(), old);
    EXPECT_GT(stack->WirePlumberPid(), 0);
    EXPECT_EQ(stack->NodeIds(7).size(), 2u);
}

}  // namespace
