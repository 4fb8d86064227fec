// The audio settings writes of zel-usb-driverd's backend over a fake feed, through the
// shared protocol host: which write each daemon state refuses, what reaches PipeWire and
// the card, depths reported as they run, answers that come late, outside changes adopted,
// and the chosen settings put into effect again after a restart.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "daemon/core/DriverCore.h"
#include "driverd/core/LinuxAudioBackend.h"
#include "wire/NotificationCodes.h"
#include "wire/RequestSizes.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using driverd::CardControls;
using driverd::KeptState;
using driverd::LinuxAudioBackend;
using driverd::MirrorCard;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// PipeWire and the card as the writes see them; a write takes effect and reads back at
// once unless the test holds its answer or makes it fail.
class SettingsFeed : public driverd::LiveFeed {
public:
    bool Start(zeldaemon::BackendLoop&, Listener& l, std::string*) override {
        listener = &l;
        return true;
    }
    void Stop() override {}
    unsigned RunningRate(int card) const override {
        return running.count(card) ? running.at(card) : 0;
    }
    unsigned ForcedRate() const override { return Value("clock.force-rate"); }
    unsigned GraphRate() const override { return 48000; }
    unsigned ForcedQuantum() const override { return Value("clock.force-quantum"); }
    unsigned MaxQuantum() const override { return Value("clock.max-quantum"); }
    unsigned RunningQuantum(int) const override { return runningQuantum; }
    std::uint64_t Dropouts(int) override { return 0; }
    json Status() const override { return json::object(); }

    void WriteSetting(const std::string& key, unsigned value, Done done) override {
        writes.push_back(key + "=" + std::to_string(value));
        if (!connected) return done(ENOTCONN);
        if (hold) {
            settings[key] = value;
            held.push_back(std::move(done));
            return;
        }
        if (writeStatus != 0) return done(writeStatus);
        settings[key] = value;
        done(0);
    }
    void WriteHeadroom(int card, unsigned frames, Done done) override {
        writes.push_back("headroom " + std::to_string(card) + "=" + std::to_string(frames));
        if (!connected) return done(ENOTCONN);
        headroom[card] = frames;
        done(0);
    }
    std::optional<unsigned> Headroom(int card) const override {
        if (!headroom.count(card)) return std::nullopt;
        return headroom.at(card);
    }
    int JackClients() const override { return jackClients; }
    unsigned DefaultQuantum() const override { return Value("clock.quantum"); }
    driverd::QuantumServer Server() const override { return server; }
    bool Streaming(int card) const override { return streaming.count(card) > 0; }
    std::uint32_t WriteClock(int card, unsigned index, ClockReport report) override {
        writes.push_back("clock " + std::to_string(card) + "=" + std::to_string(index));
        clockReports.push_back(std::move(report));
        return 0;
    }

    unsigned Value(const std::string& key) const {
        return settings.count(key) ? settings.at(key) : 0;
    }

    Listener* listener = nullptr;
    bool connected = true;
    std::uint32_t writeStatus = 0;  // what every settings write answers
    bool hold = false;              // settings writes answer when the test calls `held`
    std::vector<Done> held;
    std::map<std::string, unsigned> settings;
    std::map<int, unsigned> running, headroom;
    std::set<int> streaming;
    int jackClients = 0;
    unsigned runningQuantum = 0;
    driverd::QuantumServer server;  // 0.3.65, rounding forced quanta to a power of two
    std::vector<std::string> writes;
    std::vector<ClockReport> clockReports;
};

MirrorCard Card(int number, const std::string& serial) {
    MirrorCard card;
    card.card = number;
    card.key = card.serial = serial;
    card.inputs = 2;
    card.outputs = 4;
    card.rates = {44100, 48000, 96000};
    card.stepUs = 125;
    card.clock.present = true;
    card.clock.element = "Zel Clock Source";
    card.clock.sources = {{"Internal", true}, {"S/PDIF", true}, {"ADAT", false}};
    return card;
}

template <typename T>
Bytes Record(const T& record) {
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}
Bytes Value(std::uint32_t value) { return Record(_SETTING_VALUE{0, value}); }
Bytes Depth(std::uint32_t us, std::uint32_t granularity = 0) {
    _AUDIO_BUFFER_INFO info{};
    info.CurrentUs = us;
    info.SampleGranularity = granularity;
    return Record(info);
}
Bytes Stream(std::uint32_t us, std::uint32_t step = 125) {
    return Record(_STREAM_BUFFER_INFO{0, 8000, step, us});
}
Bytes Master(std::uint32_t master) {
    _CLOCK_MASTER_INFO info{};
    info.ClockMaster = master;
    return Record(info);
}

class SettingWritesTest : public ::testing::Test {
public:
    Bytes Source(std::uint32_t index) {
        return Record(_SYNC_MODE_SELECTION{deviceId, deviceId, index + 1});
    }

protected:
    void SetUp() override { Make({}); }

    void Make(KeptState kept) {
        auto owned = std::make_unique<SettingsFeed>();
        feed = owned.get();
        core = std::make_unique<zeldaemon::DriverCore>(
            std::make_unique<LinuxAudioBackend>(std::move(owned), std::move(kept)));
        core->OnLateReply(
            [this](zeldaemon::LateReply late) { lateStatuses.push_back(late.reply.status); });
        std::string error;
        ASSERT_TRUE(core->Backend().Attach(loop, &error));
        connection = core->OpenConnection();
    }
    void Plug(const MirrorCard& card) {
        feed->listener->CardArrived(card);
        Notifications();
        deviceId = 0;
        _DEVICE_LIST list{};
        Ask(IOCTL_GET_DEVICE_LIST, {}, &list);
        if (list.DeviceCount) deviceId = list.DeviceIds[0];
    }
    // The status, or kPending while the answer is still to come.
    static constexpr std::uint32_t kPending = 0xFFFFFFFFu;
    template <typename Out = std::uint8_t>
    std::uint32_t Ask(std::uint32_t code, Bytes in = {}, Out* out = nullptr) {
        const wire::RequestSizes& sizes = wire::kRequestSizes[wire::RequestIndex(code)];
        in.resize(sizes.inSize);
        Bytes output(sizes.outSize);
        const zeldaemon::ReplyInfo reply = core->HandleInto(
            connection, code, in.data(), sizes.inSize, output.data(), sizes.outSize);
        if (reply.pending) return kPending;
        if (out && reply.status == 0) std::memcpy(out, output.data(), sizeof *out);
        return reply.status;
    }
    std::uint32_t AsioUs() {
        _AUDIO_BUFFER_INFO info{};
        return Ask(IOCTL_GET_ASIO_BUFFER, {}, &info) == 0 ? info.CurrentUs : 0;
    }
    std::vector<std::int32_t> Notifications() {
        std::vector<std::int32_t> codes;
        _DRIVER_NOTIFICATION note{};
        while (Ask(IOCTL_GET_NOTIFICATION, {}, &note) == 0) codes.push_back(note.EventCode);
        return codes;
    }

    struct : zeldaemon::BackendLoop {
        bool Watch(int, std::uint32_t, zeldaemon::LoopHandler) override { return true; }
        void Rewatch(int, std::uint32_t) override {}
        void Unwatch(int) override {}
        void AddTimed(zeldaemon::LoopTimed*) override {}
        void RemoveTimed(zeldaemon::LoopTimed*) override {}
    } loop;
    SettingsFeed* feed = nullptr;
    std::unique_ptr<zeldaemon::DriverCore> core;
    zeldaemon::ConnectionId connection = 0;
    std::uint32_t deviceId = 0;
    std::vector<std::uint32_t> lateStatuses;
};

constexpr auto E = [](int error) { return static_cast<std::uint32_t>(error); };

// Each write in each state of the daemon: its status, and what reached PipeWire or the
// card. A refused write reaches neither and announces nothing.
TEST_F(SettingWritesTest, EachWriteInEachStateOfTheDaemon) {
    enum class State {
        Idle,
        Automatic,
        HeldOutside,
        StreamingInPipeWire,
        Disconnected,
        JackClient
    };
    struct Case {
        const char* what;
        State state;
        std::uint32_t code;
        std::function<Bytes(SettingWritesTest&)> in;
        std::uint32_t status;
        std::vector<std::string> writes;
    };
    auto fixed = [](Bytes bytes) { return [bytes](SettingWritesTest&) { return bytes; }; };
    auto source = [](std::uint32_t index) {
        return [index](SettingWritesTest& t) { return t.Source(index); };
    };
    const Case cases[] = {
        {"rate",
         State::Idle,
         IOCTL_SET_SAMPLE_RATE,
         fixed(Value(96000)),
         0,
         {"clock.force-rate=96000"}},
        {"rate the card lacks",
         State::Idle,
         IOCTL_SET_SAMPLE_RATE,
         fixed(Value(192000)),
         E(EINVAL),
         {}},
        {"rate in automatic mode",
         State::Automatic,
         IOCTL_SET_SAMPLE_RATE,
         fixed(Value(96000)),
         E(EPERM),
         {}},
        {"rate, card held outside",
         State::HeldOutside,
         IOCTL_SET_SAMPLE_RATE,
         fixed(Value(96000)),
         ZIVU_STATUS_STREAMING,
         {}},
        {"rate while PipeWire streams",
         State::StreamingInPipeWire,
         IOCTL_SET_SAMPLE_RATE,
         fixed(Value(96000)),
         0,
         {"clock.force-rate=96000"}},
        {"rate without PipeWire",
         State::Disconnected,
         IOCTL_SET_SAMPLE_RATE,
         fixed(Value(96000)),
         E(ENOTCONN),
         {"clock.force-rate=96000"}},
        {"automatic mode",
         State::Idle,
         IOCTL_SET_RATE_SELECTION_MODE,
         fixed(Value(1)),
         0,
         {"clock.force-rate=0"}},
        {"mode 2", State::Idle, IOCTL_SET_RATE_SELECTION_MODE, fixed(Value(2)), E(EINVAL), {}},
        {"manual mode, no rate chosen",
         State::Automatic,
         IOCTL_SET_RATE_SELECTION_MODE,
         fixed(Value(0)),
         0,
         {}},
        {"clock master", State::Idle, IOCTL_SET_CLOCK_MASTER, fixed(Master(1)), 0, {}},
        {"clock master 2", State::Idle, IOCTL_SET_CLOCK_MASTER, fixed(Master(2)), E(EINVAL), {}},
        {"ASIO, no pro-audio client",
         State::Idle,
         IOCTL_SET_ASIO_BUFFER,
         fixed(Depth(5000)),
         0,
         {}},
        {"ASIO, a pro-audio client",
         State::JackClient,
         IOCTL_SET_ASIO_BUFFER,
         fixed(Depth(5000)),
         0,
         {"clock.force-quantum=128"}},
        {"ASIO below 1 ms",
         State::JackClient,
         IOCTL_SET_ASIO_BUFFER,
         fixed(Depth(500)),
         E(EINVAL),
         {}},
        {"ASIO, granularity changed",
         State::JackClient,
         IOCTL_SET_ASIO_BUFFER,
         fixed(Depth(5000, 16)),
         E(EINVAL),
         {}},
        {"WDM",
         State::Idle,
         IOCTL_SET_WDM_BUFFER,
         fixed(Depth(10000)),
         0,
         {"clock.max-quantum=256"}},
        {"WDM above 80 ms", State::Idle, IOCTL_SET_WDM_BUFFER, fixed(Depth(90000)), E(EINVAL), {}},
        {"stream", State::Idle, IOCTL_SET_STREAM_BUFFER, fixed(Stream(2000)), 0, {"headroom 7=96"}},
        {"stream off the step",
         State::Idle,
         IOCTL_SET_STREAM_BUFFER,
         fixed(Stream(2010)),
         E(EINVAL),
         {}},
        {"stream, step changed",
         State::Idle,
         IOCTL_SET_STREAM_BUFFER,
         fixed(Stream(2000, 1000)),
         E(EINVAL),
         {}},
        {"clock source", State::Idle, IOCTL_SET_SYNC_MODE, source(1), kPending, {"clock 7=1"}},
        {"clock source in use", State::HeldOutside, IOCTL_SET_SYNC_MODE, source(0), 0, {}},
        {"clock source, card streams",
         State::StreamingInPipeWire,
         IOCTL_SET_SYNC_MODE,
         source(1),
         ZIVU_STATUS_STREAMING,
         {}},
        {"clock source without signal", State::Idle, IOCTL_SET_SYNC_MODE, source(2), E(EINVAL), {}},
        {"clock source not offered", State::Idle, IOCTL_SET_SYNC_MODE, source(3), E(EINVAL), {}},
        {"clock source of no device",
         State::Idle,
         IOCTL_SET_SYNC_MODE,
         fixed(Record(_SYNC_MODE_SELECTION{99, 99, 2})),
         E(ENODEV),
         {}},
    };
    for (const Case& c : cases) {
        Make({});
        Plug(Card(7, "A"));
        switch (c.state) {
            case State::Automatic:
                ASSERT_EQ(Ask(IOCTL_SET_RATE_SELECTION_MODE, Value(1)), 0u);
                break;
            case State::HeldOutside:
                feed->streaming.insert(7);
                break;
            case State::StreamingInPipeWire:
                feed->streaming.insert(7);
                feed->running[7] = 48000;
                break;
            case State::Disconnected:
                feed->connected = false;
                break;
            case State::JackClient:
                feed->jackClients = 1;
                break;
            case State::Idle:
                break;
        }
        feed->writes.clear();
        Notifications();
        EXPECT_EQ(Ask(c.code, c.in(*this)), c.status) << c.what;
        EXPECT_EQ(feed->writes, c.writes) << c.what;
        // Every write that did something is announced; choosing what is in use is not.
        const bool changed = c.status == 0 && std::string(c.what) != "clock source in use";
        EXPECT_EQ(!Notifications().empty(), changed) << c.what;
    }
}

// A value that does not read back is an error, and the daemon keeps what it had.
TEST_F(SettingWritesTest, AWriteThatDoesNotReadBackFailsAndChangesNothing) {
    Plug(Card(7, "A"));
    feed->writeStatus = EIO;
    EXPECT_EQ(Ask(IOCTL_SET_SAMPLE_RATE, Value(96000)), E(EIO));
    EXPECT_EQ(Ask(IOCTL_SET_RATE_SELECTION_MODE, Value(1)), E(EIO));
    EXPECT_EQ(Ask(IOCTL_SET_WDM_BUFFER, Depth(10000)), E(EIO));
    _SETTING_VALUE mode{9, 9};
    ASSERT_EQ(Ask(IOCTL_GET_RATE_SELECTION_MODE, {}, &mode), 0u);
    EXPECT_EQ(mode.Value, 0u);
    EXPECT_TRUE(Notifications().empty());
    EXPECT_EQ(core->Backend().Persistent()["settings"]["rate_hz"], 0);
}

// The depth told is the one that runs: PipeWire before 1.0.5 floors a forced quantum to a
// power of two.
TEST_F(SettingWritesTest, DepthsAreReportedAsTheyRun) {
    struct Case {
        const char* version;
        std::uint32_t us, rate, quantum, reportedUs;
    };
    const Case cases[] = {
        {"0.3.65", 5000, 48000, 128, 2667},
        {"0.3.65", 10000, 44100, 256, 5805},
        {"1.0.5", 5000, 48000, 240, 5000},
        {"1.2.0", 2000, 96000, 192, 2000},
    };
    Plug(Card(7, "A"));
    feed->jackClients = 1;
    for (const Case& c : cases) {
        feed->server.version = c.version;
        feed->running[7] = c.rate;
        ASSERT_EQ(Ask(IOCTL_SET_ASIO_BUFFER, Depth(c.us)), 0u) << c.version << " " << c.us;
        EXPECT_EQ(feed->ForcedQuantum(), c.quantum) << c.version << " " << c.us;
        EXPECT_EQ(AsioUs(), c.reportedUs) << c.version << " " << c.us;
    }
}

// The ASIO depth is forced only while a pro-audio client is there to use it.
TEST_F(SettingWritesTest, AsioDepthFollowsProAudioClients) {
    Plug(Card(7, "A"));
    EXPECT_EQ(AsioUs(), 0u) << "no depth known";
    feed->settings["clock.quantum"] = 1024;
    EXPECT_EQ(AsioUs(), 21334u) << "nothing forced, nothing running: the graph's default";
    ASSERT_EQ(Ask(IOCTL_SET_ASIO_BUFFER, Depth(5000)), 0u);
    EXPECT_EQ(feed->ForcedQuantum(), 0u);
    EXPECT_EQ(AsioUs(), 2667u) << "what a client will run";
    feed->jackClients = 1;
    feed->listener->JackClientsChanged();
    EXPECT_EQ(feed->ForcedQuantum(), 128u);
    feed->jackClients = 0;
    feed->listener->JackClientsChanged();
    EXPECT_EQ(feed->ForcedQuantum(), 0u);
}

// With nothing chosen or forced the depths move with the running quantum, which the
// drop-out count's poll finds out: a client showing them hears of it once per move.
TEST_F(SettingWritesTest, ARunningQuantumThatMovesIsAnnouncedOnceAtTheNextPoll) {
    Plug(Card(7, "A"));
    feed->settings["clock.max-quantum"] = 2048;
    feed->runningQuantum = 2048;
    _STREAM_STATISTICS statistics{};
    ASSERT_EQ(Ask(IOCTL_GET_STREAM_STATISTICS, {}, &statistics), 0u);
    EXPECT_TRUE(Notifications().empty()) << "the first look only learns the depths";
    feed->runningQuantum = 512;
    ASSERT_EQ(Ask(IOCTL_GET_STREAM_STATISTICS, {}, &statistics), 0u);
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventConfigurationChanged});
    EXPECT_EQ(AsioUs(), 10667u);
    ASSERT_EQ(Ask(IOCTL_GET_STREAM_STATISTICS, {}, &statistics), 0u);
    EXPECT_TRUE(Notifications().empty()) << "nothing moved since";
}

// A client that reads the depths between two polls, while the quantum passes through
// another value (as it does while the rate switches), is told when they move on from
// what it read: the poll compares with the depths last answered, not last announced.
TEST_F(SettingWritesTest, DepthsReadBetweenPollsAreToldWhenTheyMoveOn) {
    Plug(Card(7, "A"));
    feed->settings["clock.max-quantum"] = 2048;
    feed->runningQuantum = 512;
    _STREAM_STATISTICS statistics{};
    ASSERT_EQ(Ask(IOCTL_GET_STREAM_STATISTICS, {}, &statistics), 0u);
    feed->runningQuantum = 2048;
    EXPECT_EQ(AsioUs(), 42667u) << "a client reads the passing quantum";
    Notifications();
    feed->runningQuantum = 512;
    ASSERT_EQ(Ask(IOCTL_GET_STREAM_STATISTICS, {}, &statistics), 0u);
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventConfigurationChanged})
        << "the client shows 2048 samples until told";
    EXPECT_EQ(AsioUs(), 10667u);
    EXPECT_TRUE(Notifications().empty()) << "read as announced";
}

// A clock-source write the card delays: ETIMEDOUT at the deadline, the notification when
// it lands, and the source kept as the device's choice.
TEST_F(SettingWritesTest, ClockSourceAnswersLateAndTellsWhenADelayedWriteLands) {
    Plug(Card(7, "A"));
    ASSERT_EQ(Ask(IOCTL_SET_SYNC_MODE, Source(1)), kPending);
    ASSERT_EQ(feed->clockReports.size(), 1u);
    feed->clockReports[0](CardControls::WriteKind::Done, 0);
    EXPECT_EQ(lateStatuses, std::vector<std::uint32_t>{0});
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventConfigurationChanged});
    _DEVICE_SYNC_MODE_INFO info{};
    ASSERT_EQ(Ask(IOCTL_GET_SYNC_MODE_INFO, Record(deviceId), &info), 0u);
    EXPECT_STREQ(info.CurrentSource.SourceName, "S/PDIF");

    ASSERT_EQ(Ask(IOCTL_SET_SYNC_MODE, Source(0)), kPending);
    feed->clockReports[1](CardControls::WriteKind::TimedOut, ETIMEDOUT);
    EXPECT_EQ(lateStatuses.back(), E(ETIMEDOUT));
    EXPECT_TRUE(Notifications().empty());
    feed->clockReports[1](CardControls::WriteKind::Landed, 0);
    EXPECT_EQ(lateStatuses.size(), 2u) << "answered once";
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventConfigurationChanged});
    EXPECT_EQ(core->Backend().Persistent()["settings"]["devices"]["A"]["clock_source"], "Internal");

    // A card gone in the middle of a write: the answer is its error.
    ASSERT_EQ(Ask(IOCTL_SET_SYNC_MODE, Source(1)), kPending);
    feed->clockReports[2](CardControls::WriteKind::Done, ENODEV);
    EXPECT_EQ(lateStatuses.back(), E(ENODEV));
}

// A server that does not answer in time: ETIMEDOUT inside the panel's limit, and the
// write announced and kept when the server takes it after all.
TEST_F(SettingWritesTest, ASettingTheServerTakesLateIsAnsweredInTimeAndAnnouncedWhenItLands) {
    Plug(Card(7, "A"));
    feed->hold = true;
    ASSERT_EQ(Ask(IOCTL_SET_SAMPLE_RATE, Value(96000)), kPending);
    ASSERT_EQ(feed->held.size(), 1u);
    feed->held[0](ETIMEDOUT);
    EXPECT_EQ(lateStatuses, std::vector<std::uint32_t>{E(ETIMEDOUT)});
    EXPECT_TRUE(Notifications().empty());
    feed->held[0](0);
    EXPECT_EQ(lateStatuses.size(), 1u) << "answered once";
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventConfigurationChanged});
    EXPECT_EQ(core->Backend().Persistent()["settings"]["rate_hz"], 96000);
}

// Another program writing the same keys (a JACK client's buffer size, a forced rate) or
// turning the selector: adopted as the user's choice and announced, not written back.
TEST_F(SettingWritesTest, OutsideChangesAreAdoptedNotFought) {
    Plug(Card(7, "A"));
    ASSERT_EQ(Ask(IOCTL_SET_RATE_SELECTION_MODE, Value(1)), 0u);
    Notifications();
    feed->writes.clear();

    feed->settings["clock.force-rate"] = 44100;
    feed->listener->SettingChanged("clock.force-rate");
    feed->settings["clock.force-quantum"] = 256;
    feed->listener->SettingChanged("clock.force-quantum");
    MirrorCard moved = Card(7, "A");
    moved.clock.current = 1;
    feed->listener->ClockChanged(7, moved.clock);

    EXPECT_TRUE(feed->writes.empty());
    EXPECT_FALSE(Notifications().empty());
    _SETTING_VALUE mode{};
    ASSERT_EQ(Ask(IOCTL_GET_RATE_SELECTION_MODE, {}, &mode), 0u);
    EXPECT_EQ(mode.Value, 0u) << "a forced rate is a manual choice";
    EXPECT_EQ(AsioUs(), 5805u) << "256 frames at the forced 44.1 kHz";
    const json kept = core->Backend().Persistent()["settings"];
    EXPECT_EQ(kept["rate_hz"], 44100);
    EXPECT_EQ(kept["asio_us"], 5805);
    EXPECT_EQ(kept["devices"]["A"]["clock_source"], "S/PDIF");

    // A JACK client asking 240 frames runs 128 on this server, as the chosen depth does:
    // nothing to adopt, and nothing written back when the rate moves.
    feed->jackClients = 1;
    feed->settings["clock.force-rate"] = 48000;
    feed->listener->SettingChanged("clock.force-rate");
    feed->settings["clock.force-quantum"] = 240;
    feed->listener->SettingChanged("clock.force-quantum");
    feed->writes.clear();
    feed->listener->JackClientsChanged();
    feed->listener->ReadyForSettings();
    EXPECT_TRUE(feed->writes.empty()) << testing::PrintToString(feed->writes);
    EXPECT_EQ(AsioUs(), 2667u) << "240 frames at 48 kHz on 0.3.65 run as 128";
}

// The state file is the source of truth: a restarted daemon puts the chosen settings into
// effect once PipeWire is there, and a card's own ones when it arrives.
TEST_F(SettingWritesTest, ChosenSettingsComeBackAfterARestart) {
    Plug(Card(7, "A"));
    ASSERT_EQ(Ask(IOCTL_SET_SAMPLE_RATE, Value(96000)), 0u);
    ASSERT_EQ(Ask(IOCTL_SET_WDM_BUFFER, Depth(10000)), 0u);
    ASSERT_EQ(Ask(IOCTL_SET_STREAM_BUFFER, Stream(1000)), 0u);
    ASSERT_EQ(Ask(IOCTL_SET_CLOCK_MASTER, Master(1)), 0u);
    ASSERT_EQ(Ask(IOCTL_SET_SYNC_MODE, Source(1)), kPending);
    feed->clockReports[0](CardControls::WriteKind::Done, 0);

    KeptState kept;
    std::string error;
    ASSERT_TRUE(driverd::KeptStateFromJson(core->Backend().Persistent(), &kept, &error)) << error;
    Make(std::move(kept));
    feed->listener->ReadyForSettings();
    EXPECT_EQ(feed->writes,
              (std::vector<std::string>{"clock.force-rate=96000", "clock.max-quantum=512"}));
    feed->writes.clear();
    feed->running[7] = 96000;
    feed->listener->CardArrived(Card(7, "A"));
    EXPECT_EQ(feed->writes, (std::vector<std::string>{"headroom 7=96", "clock 7=1"}));
    _CLOCK_MASTER_INFO master{};
    ASSERT_EQ(Ask(IOCTL_GET_CLOCK_MASTER, {}, &master), 0u);
    EXPECT_EQ(master.ClockMaster, 1u);
    _STREAM_BUFFER_INFO stream{};
    ASSERT_EQ(Ask(IOCTL_GET_STREAM_BUFFER, {}, &stream), 0u);
    EXPECT_EQ(stream.CurrentUs, 1000u);

    // Once in effect, nothing is written again.
    feed->writes.clear();
    feed->listener->ReadyForSettings();
    EXPECT_TRUE(feed->writes.empty()) << testing::PrintToString(feed->writes);
}

TEST(ChosenSettingsTest, RefusesSettingsItCannotTrust) {
    const json bad[] = {
        json::array(),
        json{{"rate_mode", 2}},
        json{{"clock_master", 7}},
        json{{"devices", json::array()}},
        json{{"rate_hz", "fast"}},
    };
    for (const json& part : bad) {
        driverd::ChosenSettings settings;
        std::string error;
        EXPECT_FALSE(driverd::ChosenSettingsFromJson(part, &settings, &error)) << part.dump();
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
