// zel-usb-driverd's backend over a fake feed, through the shared protocol host: what
// each read answers for the mirror it has, that ids, names and ranking stay with a card's
// key, and which changes are announced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "daemon/core/DriverCore.h"
#include "driverd/core/LinuxAudioBackend.h"
#include "wire/NotificationCodes.h"
#include "wire/RecordText.h"
#include "wire/RequestSizes.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using driverd::KeptState;
using driverd::LinuxAudioBackend;
using driverd::MirrorCard;
using nlohmann::json;

class FakeFeed : public driverd::LiveFeed {
public:
    bool Start(zeldaemon::BackendLoop&, Listener& listener, std::string*) override {
        listener_ = &listener;
        return true;
    }
    void Stop() override {}
    unsigned RunningRate(int card) const override {
        auto it = running.find(card);
        return it == running.end() ? 0 : it->second;
    }
    unsigned ForcedRate() const override { return forced; }
    unsigned GraphRate() const override { return graph; }
    unsigned ForcedQuantum() const override { return forcedQuantum; }
    unsigned MaxQuantum() const override { return maxQuantum; }
    unsigned RunningQuantum(int) const override { return runningQuantum; }
    std::uint64_t Dropouts(int card) override { return dropouts[card]; }
    json Status() const override { return json::object(); }

    Listener* listener_ = nullptr;
    std::map<int, unsigned> running;
    unsigned forced = 0, graph = 48000;
    unsigned forcedQuantum = 0, maxQuantum = 0, runningQuantum = 0;
    std::map<int, std::uint64_t> dropouts;
};

// The backend's loop is never used by the fake feed.
class NoLoop : public zeldaemon::BackendLoop {
public:
    bool Watch(int, std::uint32_t, zeldaemon::LoopHandler) override { return true; }
    void Rewatch(int, std::uint32_t) override {}
    void Unwatch(int) override {}
    void AddTimed(zeldaemon::LoopTimed*) override {}
    void RemoveTimed(zeldaemon::LoopTimed*) override {}
};

MirrorCard Card(int number, const std::string& serial, const std::string& port = "") {
    MirrorCard card;
    card.card = number;
    card.key = serial;
    card.port = port;
    card.serial = serial;
    card.product = "Fake " + serial;
    card.vendorId = 0x1234;
    card.productId = 0xabcd;
    card.inputs = 2;
    card.outputs = 4;
    card.rates = {44100, 48000, 96000};
    card.stepUs = 125;
    return card;
}

std::uint32_t DeviceIdOf(const _ZEL_USB_DEVICE_PROPERTIES& record) {
    std::uint32_t id;
    std::memcpy(&id, record.Preserved0, sizeof id);
    return id;
}

class LinuxAudioBackendTest : public ::testing::Test {
protected:
    void SetUp() override { Make({}); }

    void Make(KeptState kept, driverd::KeptNames names = {}) {
        auto owned = std::make_unique<FakeFeed>();
        feed = owned.get();
        core = std::make_unique<zeldaemon::DriverCore>(std::make_unique<LinuxAudioBackend>(
            std::move(owned), std::move(kept), std::move(names)));
        std::string error;
        ASSERT_TRUE(core->Backend().Attach(loop, &error));
        connection = core->OpenConnection();
    }

    // Sends `code` with `in` (zero-filled to the contract's size); the output lands in `out`.
    template <typename Out = std::uint8_t>
    std::uint32_t Ask(std::uint32_t code, std::uint32_t in = 0, Out* out = nullptr) {
        const wire::RequestSizes& sizes = wire::kRequestSizes[wire::RequestIndex(code)];
        std::vector<std::uint8_t> input(sizes.inSize), output(sizes.outSize);
        if (sizes.inSize >= sizeof in) std::memcpy(input.data(), &in, sizeof in);
        zeldaemon::ReplyInfo reply = core->HandleInto(connection, code, input.data(), sizes.inSize,
                                                      output.data(), sizes.outSize);
        if (out && reply.status == 0) std::memcpy(out, output.data(), sizeof *out);
        return reply.status;
    }
    // Sends a whole record; the answer's output lands in `out` when there is one.
    template <typename In, typename Out = std::uint8_t>
    std::uint32_t Send(std::uint32_t code, const In& in, Out* out = nullptr) {
        const wire::RequestSizes& sizes = wire::kRequestSizes[wire::RequestIndex(code)];
        std::vector<std::uint8_t> output(sizes.outSize);
        zeldaemon::ReplyInfo reply =
            core->HandleInto(connection, code, &in, sizes.inSize, output.data(), sizes.outSize);
        if (out && reply.status == 0) std::memcpy(out, output.data(), sizeof *out);
        return reply.status;
    }
    // The present devices' serials, in the driver's order.
    std::vector<std::string> Serials() {
        _DEVICE_LIST list{};
        Ask(IOCTL_GET_DEVICE_LIST, 0, &list);
        std::vector<std::string> serials;
        for (std::uint32_t i = 0; i < list.DeviceCount; ++i)
            serials.push_back(Device(list.DeviceIds[i]).SerialNumber);
        return serials;
    }
    _ZEL_USB_DEVICE_PROPERTIES Device(std::uint32_t id) {
        _ZEL_USB_DEVICE_PROPERTIES record{};
        EXPECT_EQ(Ask(IOCTL_GET_DEVICE_PROPERTIES, id, &record), 0u);
        return record;
    }
    std::vector<_ZEL_USB_DEVICE_PROPERTIES> Devices() {
        _DEVICE_LIST list{};
        Ask(IOCTL_GET_DEVICE_LIST, 0, &list);
        std::vector<_ZEL_USB_DEVICE_PROPERTIES> records;
        for (std::uint32_t i = 0; i < list.DeviceCount; ++i)
            records.push_back(Device(list.DeviceIds[i]));
        return records;
    }
    // A restart: the backend made again from its state file, written as the daemon
    // writes it.
    void Restart() {
        const json saved = json::parse(
            core->Backend().Persistent().dump(2, ' ', false, json::error_handler_t::replace));
        KeptState kept;
        driverd::KeptNames names;
        std::string error;
        ASSERT_TRUE(driverd::KeptStateFromJson(saved, &kept, &error)) << error;
        ASSERT_TRUE(driverd::KeptNamesFromJson(saved, &names, &error)) << error;
        Make(std::move(kept), std::move(names));
    }
    std::vector<std::int32_t> Notifications() {
        std::vector<std::int32_t> codes;
        _DRIVER_NOTIFICATION note{};
        while (Ask(IOCTL_GET_NOTIFICATION, 0, &note) == 0) codes.push_back(note.EventCode);
        return codes;
    }

    NoLoop loop;
    FakeFeed* feed = nullptr;
    std::unique_ptr<zeldaemon::DriverCore> core;
    zeldaemon::ConnectionId connection = 0;
};

TEST_F(LinuxAudioBackendTest, ReadsAnswerFromTheMirror) {
    feed->listener_->CardArrived(Card(7, "ZF0001"));
    feed->dropouts[7] = 5;

    _DEVICE_LIST list{};
    ASSERT_EQ(Ask(IOCTL_GET_DEVICE_LIST, 0, &list), 0u);
    ASSERT_EQ(list.DeviceCount, 1u);
    const std::uint32_t id = list.DeviceIds[0];

    _ZEL_USB_DEVICE_PROPERTIES device{};
    ASSERT_EQ(Ask(IOCTL_GET_DEVICE_PROPERTIES, id, &device), 0u);
    EXPECT_STREQ(device.SerialNumber, "ZF0001");
    EXPECT_STREQ(device.DeviceName, "Fake ZF0001");
    EXPECT_EQ(Ask(IOCTL_GET_DEVICE_PROPERTIES, id + 100), static_cast<std::uint32_t>(ENODEV));

    _CHANNEL_LISTS channels{};
    ASSERT_EQ(Ask(IOCTL_GET_CHANNEL_LISTS, 0, &channels), 0u);
    EXPECT_EQ(channels.InputCount, 2u);
    EXPECT_EQ(channels.OutputCount, 4u);
    _ZEL_USB_CHANNEL_PROPERTIES channel{};
    ASSERT_EQ(Ask(IOCTL_GET_CHANNEL_PROPERTIES, channels.OutputIds[2], &channel), 0u);
    EXPECT_EQ(channel.DeviceId, id);
    EXPECT_STREQ(channel.HardwareName, "Output 3");
    EXPECT_EQ(Ask(IOCTL_GET_CHANNEL_PROPERTIES, 9999), static_cast<std::uint32_t>(ENODEV));

    _SAMPLE_RATE_INFO rate{};
    ASSERT_EQ(Ask(IOCTL_GET_SAMPLE_RATE_INFO, 0, &rate), 0u);
    EXPECT_EQ(rate.RateCount, 3u);
    EXPECT_EQ(rate.Rates[2], 96000u);

    _DEVICE_SYNC_MODE_INFO sync{};
    ASSERT_EQ(Ask(IOCTL_GET_SYNC_MODE_INFO, id, &sync), 0u);
    EXPECT_EQ(sync.SourceCount, 1u);  // no selector: the card's own clock
    EXPECT_STREQ(sync.CurrentSource.SourceName, "Internal");

    _STREAM_BUFFER_INFO stream{};
    ASSERT_EQ(Ask(IOCTL_GET_STREAM_BUFFER, 0, &stream), 0u);
    EXPECT_EQ(stream.StepUs, 125u);

    _STREAM_STATISTICS statistics{};
    ASSERT_EQ(Ask(IOCTL_GET_STREAM_STATISTICS, 0, &statistics), 0u);
    EXPECT_EQ(statistics.DropOutCount, 5u);
}

// The rate told is the one that runs, else the forced one, else the graph's; only what
// every card offers is listed.
TEST_F(LinuxAudioBackendTest, CurrentRateAndOfferedRates) {
    struct Case {
        unsigned running, forced, graph, expected;
    };
    const Case cases[] = {
        {96000, 44100, 48000, 96000},
        {0, 44100, 48000, 44100},
        {0, 0, 48000, 48000},
    };
    feed->listener_->CardArrived(Card(7, "A"));
    for (const Case& c : cases) {
        feed->running[7] = c.running;
        feed->forced = c.forced;
        feed->graph = c.graph;
        _SAMPLE_RATE_INFO rate{};
        ASSERT_EQ(Ask(IOCTL_GET_SAMPLE_RATE_INFO, 0, &rate), 0u);
        EXPECT_EQ(rate.CurrentRate, c.expected) << c.running << " " << c.forced;
    }
    MirrorCard other = Card(8, "B");
    other.rates = {48000, 96000, 192000};
    feed->listener_->CardArrived(other);
    _SAMPLE_RATE_INFO rate{};
    ASSERT_EQ(Ask(IOCTL_GET_SAMPLE_RATE_INFO, 0, &rate), 0u);
    ASSERT_EQ(rate.RateCount, 2u);
    EXPECT_EQ(rate.Rates[0], 48000u);
    EXPECT_EQ(rate.Rates[1], 96000u);
}

// A depth the daemon cannot tell fails instead of showing a made-up value.
TEST_F(LinuxAudioBackendTest, DepthsAreWhatRunsOrNothing) {
    feed->listener_->CardArrived(Card(7, "A"));
    _AUDIO_BUFFER_INFO asio{};
    EXPECT_EQ(Ask(IOCTL_GET_ASIO_BUFFER, 0, &asio), static_cast<std::uint32_t>(ENODATA));
    feed->runningQuantum = 1024;
    ASSERT_EQ(Ask(IOCTL_GET_ASIO_BUFFER, 0, &asio), 0u);
    EXPECT_EQ(asio.CurrentUs, 21334u);  // ceil(1024 * 10^6 / 48000)
    feed->forcedQuantum = 256;
    feed->maxQuantum = 2048;
    ASSERT_EQ(Ask(IOCTL_GET_ASIO_BUFFER, 0, &asio), 0u);
    EXPECT_EQ(asio.CurrentUs, 5334u);
    _AUDIO_BUFFER_INFO wdm{};
    ASSERT_EQ(Ask(IOCTL_GET_WDM_BUFFER, 0, &wdm), 0u);
    EXPECT_EQ(wdm.CurrentUs, 42667u);
}

TEST_F(LinuxAudioBackendTest, PlugAndUnplugAreOneNotificationEachAndRateChangesAnother) {
    feed->listener_->CardArrived(Card(7, "A"));
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventDevicesChanged});
    feed->listener_->RateMaybeChanged();  // nothing moved
    EXPECT_TRUE(Notifications().empty());
    feed->running[7] = 96000;
    feed->listener_->RateMaybeChanged();
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventConfigurationChanged});
    feed->listener_->CardLeft(7);
    feed->listener_->CardLeft(7);  // already gone: nothing more
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventDevicesChanged});
    ASSERT_TRUE(core->Backend().Devices().empty());
}

// Ids belong to a card's key: the same after a replug and after a restart from the saved
// state, new for another card.
TEST_F(LinuxAudioBackendTest, IdsStayWithTheKeyAcrossReplugAndRestart) {
    auto ids = [&] {
        _DEVICE_LIST list{};
        _CHANNEL_LISTS channels{};
        Ask(IOCTL_GET_DEVICE_LIST, 0, &list);
        Ask(IOCTL_GET_CHANNEL_LISTS, 0, &channels);
        std::vector<std::uint32_t> all(list.DeviceIds, list.DeviceIds + list.DeviceCount);
        all.insert(all.end(), channels.InputIds, channels.InputIds + channels.InputCount);
        all.insert(all.end(), channels.OutputIds, channels.OutputIds + channels.OutputCount);
        return all;
    };
    feed->listener_->CardArrived(Card(7, "A"));
    const std::vector<std::uint32_t> first = ids();
    feed->listener_->CardLeft(7);
    feed->listener_->CardArrived(Card(9, "A"));  // another port, another card number
    EXPECT_EQ(ids(), first);

    const json saved = core->Backend().Persistent();
    KeptState kept;
    std::string error;
    ASSERT_TRUE(driverd::KeptStateFromJson(saved, &kept, &error)) << error;
    Make(std::move(kept));
    feed->listener_->CardArrived(Card(7, "B"));
    feed->listener_->CardArrived(Card(8, "A"));
    const std::vector<std::uint32_t> both = ids();
    ASSERT_EQ(both.size(), 14u);
    EXPECT_EQ(both[1], first[0]);  // A, listed second by card number
    EXPECT_NE(both[0], first[0]);
    const auto devices = core->Backend().Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].vendorId, 0x1234);
    EXPECT_EQ(devices[1].serial, "A");
}

// A rename is stored, read back and announced once; a record that does not come back as
// it was handed out, or that names no present item, changes nothing.
TEST_F(LinuxAudioBackendTest, RenamesAreCheckedStoredAndAnnounced) {
    feed->listener_->CardArrived(Card(7, "A"));
    _DEVICE_LIST list{};
    ASSERT_EQ(Ask(IOCTL_GET_DEVICE_LIST, 0, &list), 0u);
    const std::uint32_t device = list.DeviceIds[0];
    _CHANNEL_LISTS lists{};
    ASSERT_EQ(Ask(IOCTL_GET_CHANNEL_LISTS, 0, &lists), 0u);
    const std::uint32_t output3 = lists.OutputIds[2];
    Notifications();

    const std::string longName = "Forty-five bytes of name, cut after 39 \xC3\xA9 here";
    struct Case {
        const char* what;
        bool channel;
        std::function<void(_ZEL_USB_DEVICE_PROPERTIES&, _ZEL_USB_CHANNEL_PROPERTIES&)> change;
        std::uint32_t status;
        const char* shown;  // the name read back afterwards
        std::vector<std::int32_t> events;
    };
    const Case cases[] = {
        {"device renamed",
         false,
         [](auto& d, auto&) { StoreName(d.DeviceName, "Stage Left"); },
         0,
         "Stage Left",
         {3}},
        {"same name again",
         false,
         [](auto& d, auto&) { StoreName(d.DeviceName, "Stage Left"); },
         0,
         "Stage Left",
         {}},
        {"long name cut at a character boundary",
         false,
         [&](auto& d, auto&) { StoreName(d.DeviceName, longName); },
         0,
         "Forty-five bytes of name, cut after 39 ",
         {3}},
        {"empty name", false, [](auto& d, auto&) { StoreName(d.DeviceName, ""); }, 0, "", {3}},
        {"preserved byte changed",
         false,
         [](auto& d, auto&) {
             StoreName(d.DeviceName, "X");
             d.Preserved1[40] ^= 1;
         },
         EINVAL,
         "",
         {}},
        {"byte after the serial changed",
         false,
         [](auto& d, auto&) {
             StoreName(d.DeviceName, "X");
             d.SerialNumber[10] = 'x';
         },
         EINVAL,
         "",
         {}},
        {"unknown device",
         false,
         [](auto& d, auto&) {
             StoreName(d.DeviceName, "X");
             d.Preserved0[0] ^= 0x40;
         },
         ENODEV,
         "",
         {}},
        {"channel renamed",
         true,
         [](auto&, auto& c) { StoreName(c.ChannelName, "Kick"); },
         0,
         "Kick",
         {3}},
        {"channel's device changed",
         true,
         [](auto&, auto& c) {
             StoreName(c.ChannelName, "X");
             c.DeviceId ^= 0x40;
         },
         EINVAL,
         "Kick",
         {}},
        {"channel's preserved byte changed",
         true,
         [](auto&, auto& c) {
             StoreName(c.ChannelName, "X");
             c.Preserved1[1] ^= 1;
         },
         EINVAL,
         "Kick",
         {}},
        {"unknown channel",
         true,
         [](auto&, auto& c) {
             StoreName(c.ChannelName, "X");
             c.Preserved0[0] ^= 0x40;
         },
         ENODEV,
         "Kick",
         {}},
        {"channel given its hardware name back",
         true,
         [](auto&, auto& c) { StoreName(c.ChannelName, "Output 3"); },
         0,
         "Output 3",
         {3}},
    };
    for (const Case& c : cases) {
        _ZEL_USB_DEVICE_PROPERTIES d = Device(device);
        _ZEL_USB_CHANNEL_PROPERTIES ch{};
        ASSERT_EQ(Ask(IOCTL_GET_CHANNEL_PROPERTIES, output3, &ch), 0u);
        c.change(d, ch);
        const std::uint32_t status = c.channel ? Send(IOCTL_SET_CHANNEL_PROPERTIES, ch)
                                               : Send(IOCTL_SET_DEVICE_PROPERTIES, d);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(Notifications(), c.events) << c.what;
        ASSERT_EQ(Ask(IOCTL_GET_CHANNEL_PROPERTIES, output3, &ch), 0u);
        EXPECT_EQ(std::string(c.channel ? ch.ChannelName : Device(device).DeviceName), c.shown)
            << c.what;
    }
    // A channel that has its hardware name again is not kept as renamed.
    EXPECT_FALSE(core->Backend().Persistent()["names"]["devices"]["A"].contains("outputs"));
}

TEST_F(LinuxAudioBackendTest, IncludeDeviceNameIsKeptAndAnnounced) {
    std::uint32_t flag = 7;
    ASSERT_EQ(Ask(IOCTL_GET_INCLUDE_DEVICE_NAME, 0, &flag), 0u);
    EXPECT_EQ(flag, 0u);
    ASSERT_EQ(Ask(IOCTL_SET_INCLUDE_DEVICE_NAME, 1), 0u);
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventConfigurationChanged});
    ASSERT_EQ(Ask(IOCTL_SET_INCLUDE_DEVICE_NAME, 1), 0u);
    EXPECT_TRUE(Notifications().empty());
    Restart();
    ASSERT_EQ(Ask(IOCTL_GET_INCLUDE_DEVICE_NAME, 0, &flag), 0u);
    EXPECT_EQ(flag, 1u);
}

// Every order the panel can ask for, written its way (each record given its new
// position, written back in the driver's order), is the order the driver then lists;
// an absent device keeps its place, and a restart keeps them all.
TEST_F(LinuxAudioBackendTest, RankingIsTheOrderAskedForAndStaysWithTheKeys) {
    std::vector<std::string> wanted{"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) feed->listener_->CardArrived(Card(7 + i, wanted[i]));
    ASSERT_EQ(Serials(), wanted);
    Notifications();
    std::sort(wanted.begin(), wanted.end());
    do {
        const std::vector<std::string> before = Serials();
        for (_ZEL_USB_DEVICE_PROPERTIES& record : Devices()) {
            record.Ranking = static_cast<std::uint32_t>(
                std::find(wanted.begin(), wanted.end(), record.SerialNumber) - wanted.begin());
            ASSERT_EQ(Send(IOCTL_SET_DEVICE_PROPERTIES, record), 0u);
        }
        ASSERT_EQ(Serials(), wanted);
        const std::vector<std::int32_t> events = Notifications();
        EXPECT_EQ(events.empty(), before == wanted);
        for (std::int32_t event : events) EXPECT_EQ(event, wire::kEventDevicesChanged);
        const auto records = Devices();
        for (std::uint32_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].Ranking, i);
    } while (std::next_permutation(wanted.begin(), wanted.end()));

    // D C B A now. B leaves and comes back on another card number.
    ASSERT_EQ(Serials(), (std::vector<std::string>{"D", "C", "B", "A"}));
    feed->listener_->CardLeft(8);
    // Moved while B is away: A first among D C A.
    _ZEL_USB_DEVICE_PROPERTIES a = Devices()[2];
    a.Ranking = 0;
    ASSERT_EQ(Send(IOCTL_SET_DEVICE_PROPERTIES, a), 0u);
    feed->listener_->CardArrived(Card(12, "B"));
    EXPECT_EQ(Serials(), (std::vector<std::string>{"A", "D", "C", "B"}));

    Restart();
    feed->listener_->CardArrived(Card(7, "E"));  // never seen: last
    for (const char* serial : {"C", "B", "A", "D"})
        feed->listener_->CardArrived(Card(8 + static_cast<int>(Serials().size()), serial));
    EXPECT_EQ(Serials(), (std::vector<std::string>{"A", "D", "C", "B", "E"}));
}

TEST_F(LinuxAudioBackendTest, NamesStayWithTheKeyAcrossReplugAndRestart) {
    feed->listener_->CardArrived(Card(7, "A"));
    _ZEL_USB_DEVICE_PROPERTIES device = Devices()[0];
    StoreName(device.DeviceName, "Desk \xFF");  // a client may send bytes that are not UTF-8
    ASSERT_EQ(Send(IOCTL_SET_DEVICE_PROPERTIES, device), 0u);
    _CHANNEL_LISTS lists{};
    ASSERT_EQ(Ask(IOCTL_GET_CHANNEL_LISTS, 0, &lists), 0u);
    _ZEL_USB_CHANNEL_PROPERTIES input{};
    ASSERT_EQ(Ask(IOCTL_GET_CHANNEL_PROPERTIES, lists.InputIds[1], &input), 0u);
    StoreName(input.ChannelName, "Vocal");
    ASSERT_EQ(Send(IOCTL_SET_CHANNEL_PROPERTIES, input), 0u);

    auto names = [&] {
        _CHANNEL_LISTS now{};
        _ZEL_USB_CHANNEL_PROPERTIES channel{};
        Ask(IOCTL_GET_CHANNEL_LISTS, 0, &now);
        Ask(IOCTL_GET_CHANNEL_PROPERTIES, now.InputIds[1], &channel);
        return std::string(Devices().at(0).DeviceName) + "/" + channel.ChannelName;
    };
    feed->listener_->CardLeft(7);
    feed->listener_->CardArrived(Card(9, "A"));
    EXPECT_EQ(names(), "Desk \xFF/Vocal");
    Restart();
    feed->listener_->CardArrived(Card(8, "A"));
    EXPECT_EQ(names(), "Desk \xFF/Vocal");
    feed->listener_->CardArrived(Card(9, "B"));  // another card has its own names
    EXPECT_EQ(std::string(Devices().at(1).DeviceName), "Fake B");
}

// Two devices with one serial are two devices, the second under serial@port; after a
// restart each is found again by its port, whichever arrives first. A device that only
// moved to another port keeps its identity.
TEST_F(LinuxAudioBackendTest, TwoDevicesWithOneSerialStayApart) {
    feed->listener_->CardArrived(Card(7, "S", "1-2"));
    feed->listener_->CardArrived(Card(8, "S", "1-3"));
    ASSERT_EQ(Serials(), (std::vector<std::string>{"S", "S@1-3"}));
    const auto entries = core->Backend().Devices();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].serial, entries[1].serial);
    _ZEL_USB_DEVICE_PROPERTIES twin = Devices()[1];
    StoreName(twin.DeviceName, "Right");
    ASSERT_EQ(Send(IOCTL_SET_DEVICE_PROPERTIES, twin), 0u);
    const std::uint32_t twinId = DeviceIdOf(twin);
    // PipeWire announcing the first again (a reconnect) is still one device.
    feed->listener_->CardArrived(Card(7, "S", "1-2"));
    ASSERT_EQ(Serials().size(), 2u);
    // A device whose own serial is the twin's key stays a device of its own.
    feed->listener_->CardArrived(Card(9, "S@1-3", "2-1"));
    EXPECT_EQ(Serials(), (std::vector<std::string>{"S", "S@1-3", "S@1-3@2-1"}));
    feed->listener_->CardLeft(9);

    Restart();
    feed->listener_->CardArrived(Card(3, "S", "1-3"));
    feed->listener_->CardArrived(Card(4, "S", "1-2"));
    const auto records = Devices();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::string(records[1].SerialNumber), "S@1-3");
    EXPECT_EQ(std::string(records[1].DeviceName), "Right");
    EXPECT_EQ(DeviceIdOf(records[1]), twinId);

    Restart();
    feed->listener_->CardArrived(Card(5, "S", "2-1"));  // the first, alone, in a new port
    ASSERT_EQ(Serials(), std::vector<std::string>{"S"});
    EXPECT_EQ(std::string(Devices()[0].DeviceName), "Fake S");
}

TEST(KeptStateTest, RefusesStateItCannotTrust) {
    const json bad[] = {
        json::array(),
        json{{"next_device_id", 2}, {"devices", {{"A", {{"id", 5}}}}}},
        json{{"next_device_id", 2},
             {"next_channel_id", 3},
             {"devices", {{"A", {{"id", 1}, {"inputs", {1, 7}}}}}}},
        json{{"devices", {{"A", {{"inputs", json::array()}}}}}},
    };
    for (const json& document : bad) {
        KeptState state;
        std::string error;
        EXPECT_FALSE(driverd::KeptStateFromJson(document, &state, &error)) << document.dump();
        EXPECT_FALSE(error.empty());
    }
}

TEST(KeptNamesTest, RefusesNamesItCannotTrust) {
    const json bad[] = {
        json{{"names", json::array()}},
        json{{"names", {{"include_device_name", -1}}}},
        json{{"names", {{"order", {"A", "A"}}}}},
        json{{"names", {{"order", {1}}}}},
        json{{"names", {{"devices", {{"A", {{"name", 5}}}}}}}},
        json{{"names", {{"devices", {{"A", {{"inputs", {{"x", "Vocal"}}}}}}}}}},
        json{{"names", {{"devices", {{"A", {{"outputs", {{"256", "Vocal"}}}}}}}}}},
    };
    for (const json& document : bad) {
        driverd::KeptNames names;
        std::string error;
        EXPECT_FALSE(driverd::KeptNamesFromJson(document, &names, &error)) << document.dump();
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
