// The settings pages of the real panel driven from the keyboard, as a user without a mouse
// would: the ASIO buffer depth and the device ranking and names reach the driver.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "E2eSession.h"
#include "wire/ZivuUsbRecords.h"

namespace e2e {
namespace {

class PagesE2e : public Session {
protected:
    nlohmann::json Dump() { return nlohmann::json::parse(SimDriver("dump"), nullptr, false); }

    std::uint32_t AudioBufferUs(const char* which) {
        const nlohmann::json state = Dump();
        if (!state.is_object() || !state.contains(which)) return 0;
        return state[which].value("current_us", 0u);
    }

    // The device with `serial` in the driver's state; null when it is not plugged.
    nlohmann::json Device(const std::string& serial) {
        const nlohmann::json state = Dump();
        if (state.is_object() && state.contains("devices"))
            for (const auto& d : state["devices"])
                if (d.value("serial", "") == serial) return d;
        return nullptr;
    }

    std::uint32_t Ranking(const std::string& serial) {
        const nlohmann::json device = Device(serial);
        return device.is_object() ? device.value("ranking", 99u) : 99u;
    }

    // Keys to the frame, which must hold the X focus for Qt to take them.
    void Keys(const std::string& frame, const std::string& keys) {
        Shell("xdotool windowfocus --sync " + frame + " key --clearmodifiers --delay 60 " + keys);
    }

    // The index in the driver's request log of the last request with `code`; -1 for none.
    static std::string HexWindow(unsigned long window) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", window);
        return text;
    }

    static long LastIndexOf(const std::vector<LogEntry>& log, std::uint32_t code) {
        for (long i = static_cast<long>(log.size()) - 1; i >= 0; --i)
            if (log[static_cast<std::size_t>(i)].code == code) return i;
        return -1;
    }
};

TEST_F(PagesE2e, AsioBufferDepthSetFromTheKeyboardReachesTheDriver) {
    StartDaemon(1);
    const std::uint32_t asioBefore = AudioBufferUs("asio_buffer");
    const std::uint32_t streamBefore = Dump()["stream_buffer"].value("current_us", 0u);
    const std::uint32_t wdmBefore = AudioBufferUs("wdm_buffer");
    ASSERT_GT(asioBefore, 0u);

    auto panel = StartPanel({"-asio"});
    ASSERT_TRUE(
        WaitFor([&] { return FrameViewable() && CountRequests(IOCTL_GET_STREAM_STATISTICS) > 0; }));
    const std::string frame = std::to_string(*FrameWindow());

    // The page tree holds the focus first; then the stream slider, whose Apply is off until
    // it moves, and the ASIO slider. Two steps of 1 ms to the right, then its Apply.
    Keys(frame, "Tab Tab Right Right Tab space");
    EXPECT_TRUE(WaitFor([&] { return AudioBufferUs("asio_buffer") == asioBefore + 2000; }))
        << "the ASIO buffer stayed at " << AudioBufferUs("asio_buffer") << " us";
    EXPECT_EQ(CountRequests(IOCTL_SET_ASIO_BUFFER), 1u);
    EXPECT_EQ(Dump()["stream_buffer"].value("current_us", 0u), streamBefore);
    EXPECT_EQ(AudioBufferUs("wdm_buffer"), wdmBefore);
    EXPECT_TRUE(panel->Running());
}

TEST_F(PagesE2e, DeviceRankingAndNameSetFromTheKeyboardReachTheDriverAndTheChannelPages) {
    StartDaemon(2);
    ASSERT_LT(Ranking("E2E-0001"), Ranking("E2E-0002"));

    auto panel = StartPanel({});
    ASSERT_TRUE(
        WaitFor([&] { return FrameViewable() && CountRequests(IOCTL_GET_CHANNEL_LISTS) > 0; }));
    const std::string frame = std::to_string(*FrameWindow());

    // From the page tree into the device list; the second row, past Edit Device Name to Up.
    // The Up button goes off with the top row selected and hands the focus on to Down;
    // next comes Apply.
    Keys(frame, "Tab Home Down Tab Tab space Tab space");
    EXPECT_TRUE(WaitFor([&] { return Ranking("E2E-0002") < Ranking("E2E-0001"); }))
        << Dump().dump(1);
    EXPECT_EQ(Ranking("E2E-0002"), 0u);
    EXPECT_EQ(Ranking("E2E-0001"), 1u);

    // Apply goes off too and the focus wraps round to the page tree. Into the list, whose
    // top row is still selected, and on to Edit Device Name, which Enter presses.
    const std::size_t setsBefore = CountRequests(IOCTL_SET_DEVICE_PROPERTIES);
    Keys(frame, "Tab Tab Return");
    ASSERT_TRUE(WaitFor([&] {
        return !ViewableWindowsOf(panel->Pid(), "^Edit Device Name$").empty();
    })) << "the name dialog did not open";
    const unsigned long dialogWindow =
        ViewableWindowsOf(panel->Pid(), "^Edit Device Name$").front();
    const std::string dialog = std::to_string(dialogWindow);
    // The main frame owns it.
    EXPECT_NE(Shell("xprop -id " + dialog + " WM_TRANSIENT_FOR").find(HexWindow(*FrameWindow())),
              std::string::npos);
    // The dialog opens with the old name selected: typing replaces it.
    Shell("xdotool windowfocus --sync " + dialog + " type --delay 30 'Studio Left'");
    Shell("xdotool windowfocus --sync " + dialog + " key --clearmodifiers Return");

    EXPECT_TRUE(WaitFor([&] { return Device("E2E-0002").value("name", "") == "Studio Left"; }))
        << Dump().dump(1);
    EXPECT_EQ(Device("E2E-0001").value("name", ""), "KM-8 Unit 1");
    EXPECT_EQ(Ranking("E2E-0002"), 0u) << "renaming kept the ranking";
    EXPECT_TRUE(
        WaitFor([&] { return ViewableWindowsOf(panel->Pid(), "^Edit Device Name$").empty(); }));

    // The channel pages show device names: they are read again after the rename.
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<LogEntry> log = DaemonLog();
        const long set = LastIndexOf(log, IOCTL_SET_DEVICE_PROPERTIES);
        return CountRequests(IOCTL_SET_DEVICE_PROPERTIES) > setsBefore &&
               LastIndexOf(log, IOCTL_GET_CHANNEL_LISTS) > set;
    })) << "the channel lists were not read again after the rename";
    EXPECT_TRUE(panel->Running());
}

TEST_F(PagesE2e, SamplingRateChosenAndAppliedWithTheKeysAlone) {
    StartDaemon(1);
    ASSERT_EQ(Dump().value("rate", 0u), 48000u);
    auto panel = StartPanel({});
    ASSERT_TRUE(
        WaitFor([&] { return FrameViewable() && CountRequests(IOCTL_GET_CHANNEL_LISTS) > 0; }));
    const std::string frame = std::to_string(*FrameWindow());

    // The tree's last entry but one; past the mode radio to the rates, the next one, then
    // its Apply, which Enter presses.
    Keys(frame, "End Up Tab Tab Down Tab Return");
    EXPECT_TRUE(WaitFor([&] { return Dump().value("rate", 0u) == 88200u; })) << Dump().dump(1);
    EXPECT_EQ(CountRequests(IOCTL_SET_SAMPLE_RATE), 1u);
    EXPECT_TRUE(panel->Running());
}

TEST_F(PagesE2e, ChannelRenamedWithTheKeysAlone) {
    StartDaemon(1);
    auto panel = StartPanel({});
    ASSERT_TRUE(
        WaitFor([&] { return FrameViewable() && CountRequests(IOCTL_GET_CHANNEL_LISTS) > 0; }));
    const std::string frame = std::to_string(*FrameWindow());

    // Input Channels; into the list, whose first row takes the focus unselected: down one
    // row and back to select it; past the check box to Edit.
    Keys(frame, "Down Tab Down Home Tab Tab Return");
    ASSERT_TRUE(WaitFor([&] {
        return !ViewableWindowsOf(panel->Pid(), "^Edit Channel Name$").empty();
    })) << "the name dialog did not open";
    const std::string dialog =
        std::to_string(ViewableWindowsOf(panel->Pid(), "^Edit Channel Name$").front());
    Shell("xdotool windowfocus --sync " + dialog + " type --delay 30 'Kick In'");
    Shell("xdotool windowfocus --sync " + dialog + " key --clearmodifiers Return");

    const auto firstInputName = [&] {
        const nlohmann::json device = Device("E2E-0001");
        return device.is_object() && !device["inputs"].empty()
                   ? device["inputs"][0].value("name", "")
                   : std::string();
    };
    EXPECT_TRUE(WaitFor([&] { return firstInputName() == "Kick In"; })) << Dump().dump(1);
    EXPECT_TRUE(panel->Running());
}

}  // namespace
}  // namespace e2e
