// zel-usb-driverd's backend over a fake feed, through the shared protocol host: what
// each read answers for the mirror it has, that the writes it does not make are refused, that ids
// stay with a card's key, and which changes are announced.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "daemon/core/DriverCore.h"
#include "driverd/core/LinuxAudioBackend.h"
#include "wire/NotificationCodes.h"
#include "wire/RequestSizes.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using driverd::KeptState;
using driverd::LinuxAudioBackend;
using driverd::MirrorCard;
using nlohmann::json;

// Answers every read from public fields that the tests set directly. Start keeps the listener, so
// a test can call CardArrived, CardLeft and RateMaybeChanged itself, as if the feed had seen them.
class FakeFeed : public driverd::LiveFeed {
public:
    bool Start(zeldaemon::BackendLoop&, Listener& listener, std::string*) override {
        listener_ = &listener;
        return true;
    }
    void Stop() override {}
    // A card with no entry reports 0, which the backend treats as nothing running. The rate case
    // {0, 44100, 48000} then falls through to the forced 44100.
    unsigned RunningRate(int card) const override {
        auto it = running.find(card);
        return it == running.end() ? 0 : it->second;
    }
    unsigned ForcedRate() const override { return forced; }
    unsigned GraphRate() const override { return graph; }
    unsigned ForcedQuantum() const override { return forcedQuantum; }
    unsigned MaxQuantum() const override { return maxQuantum; }
    unsigned RunningQuantum(int) const override { return runningQuantum; }
    // operator[] inserts 0 for a card the test never set, so an unset card reads as no drop-outs.
    std::uint64_t Dropouts(int card) override { return dropouts[card]; }
    json Status() const override { return json::object(); }

    Listener* listener_ = nullptr;
    std::map<int, unsigned> running;
    // The graph rate of 48000 turns every quantum below into microseconds: 1024 frames become
    // ceil(1024 * 10^6 / 48000) = 21334 us.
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

// The key equals the serial, and ids follow the key. Each card takes 7 ids: one device, 2 inputs
// and 4 outputs.
MirrorCard Card(int number, const std::string& serial) {
    MirrorCard card;
    card.card = number;
    card.key = serial;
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

class LinuxAudioBackendTest : public ::testing::Test {
protected:
    void SetUp() override { Make({}); }

    // feed is a non-owning pointer: ownership moves through the backend into core. Calling Make
    // again destroys the old core and its feed, so feed must be re-read from here. Attach must
    // succeed before OpenConnection gives the connection that Ask uses.
    void Make(KeptState kept) {
        auto owned = std::make_unique<FakeFeed>();
        feed = owned.get();
        core = std::make_unique<zeldaemon::DriverCore>(
            std::make_unique<LinuxAudioBackend>(std::move(owned), std::move(kept)));
        std::string error;
        ASSERT_TRUE(core->Backend().Attach(loop, &error));
        connection = core->OpenConnection();
    }

    // Sends `code` with `in` (zero-filled to the contract's size); the output lands in `out`.
    template <typename Out = std::uint8_t>
    std::uint32_t Ask(std::uint32_t code, std::uint32_t in = 0, Out* out = nullptr) {
        // Buffers take the contract's sizes for the code. `in` fills only the first four bytes,
        // and only when the request has that much input. A request with no input ignores it.
        const wire::RequestSizes& sizes = wire::kRequestSizes[wire::RequestIndex(code)];
        std::vector<std::uint8_t> input(sizes.inSize), output(sizes.outSize);
        if (sizes.inSize >= sizeof in) std::memcpy(input.data(), &in, sizeof in);
        zeldaemon::ReplyInfo reply = core->HandleInto(connection, code, input.data(), sizes.inSize,
                                                      output.data(), sizes.outSize);
        // `out` is written only on status 0, so a failed read leaves the caller's zero-initialised
        // record as it was.
        if (out && reply.status == 0) std::memcpy(out, output.data(), sizeof *out);
        return reply.status;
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
    // No device has id + 100, so the lookup fails with ENODEV rather than returning another card.
    EXPECT_EQ(Ask(IOCTL_GET_DEVICE_PROPERTIES, id + 100), static_cast<std::uint32_t>(ENODEV));

    _CHANNEL_LISTS channels{};
    ASSERT_EQ(Ask(IOCTL_GET_CHANNEL_LISTS, 0, &channels), 0u);
    EXPECT_EQ(channels.InputCount, 2u);
    EXPECT_EQ(channels.OutputCount, 4u);
    _ZEL_USB_CHANNEL_PROPERTIES channel{};
    // OutputIds[2] is the third output; the expected name shows hardware names are numbered from
    // 1.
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
    // The 5 set in the feed's dropouts for card 7 arrives unchanged as the count.
    EXPECT_EQ(statistics.DropOutCount, 5u);
}

// The rate told is the one that runs, else the forced one, else the graph's; only what
// every card offers is listed.
TEST_F(LinuxAudioBackendTest, CurrentRateAndOfferedRates) {
    // Each case gives the feed's running, forced and graph rates and the CurrentRate expected. The
    // rows step down the order: running, then forced, then graph.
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
    // Card 8 offers {48000, 96000, 192000}. Only the rates both cards offer are listed: {48000,
    // 96000}, so RateCount is 2.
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
    // Every quantum in the feed is still 0, so there is no depth to convert and the read fails
    // with ENODATA.
    EXPECT_EQ(Ask(IOCTL_GET_ASIO_BUFFER, 0, &asio), static_cast<std::uint32_t>(ENODATA));
    feed->runningQuantum = 1024;
    ASSERT_EQ(Ask(IOCTL_GET_ASIO_BUFFER, 0, &asio), 0u);
    EXPECT_EQ(asio.CurrentUs, 21334u);  // ceil(1024 * 10^6 / 48000)
    // The forced quantum wins over the running 1024: ceil(256 * 10^6 / 48000) = 5334 us. The WDM
    // depth comes from the max quantum: ceil(2048 * 10^6 / 48000) = 42667 us.
    feed->forcedQuantum = 256;
    feed->maxQuantum = 2048;
    ASSERT_EQ(Ask(IOCTL_GET_ASIO_BUFFER, 0, &asio), 0u);
    EXPECT_EQ(asio.CurrentUs, 5334u);
    _AUDIO_BUFFER_INFO wdm{};
    ASSERT_EQ(Ask(IOCTL_GET_WDM_BUFFER, 0, &wdm), 0u);
    EXPECT_EQ(wdm.CurrentUs, 42667u);
}

TEST_F(LinuxAudioBackendTest, WritesNotMadeAreRefusedAndChangeNothing) {
    feed->listener_->CardArrived(Card(7, "A"));
    // Drains the arrival's notification, so the empty check below sees only what the refused
    // writes would announce.
    Notifications();
    for (std::uint32_t code :
         {IOCTL_SET_INCLUDE_DEVICE_NAME, IOCTL_SET_DEVICE_PROPERTIES, IOCTL_SET_CHANNEL_PROPERTIES})
        EXPECT_EQ(Ask(code, 1), static_cast<std::uint32_t>(EOPNOTSUPP)) << std::hex << code;
    EXPECT_TRUE(Notifications().empty());
}

TEST_F(LinuxAudioBackendTest, PlugAndUnplugAreOneNotificationEachAndRateChangesAnother) {
    feed->listener_->CardArrived(Card(7, "A"));
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventDevicesChanged});
    // The current rate is still the graph's 48000, so nothing is queued. Setting running to 96000
    // moves it, which gives one configuration notification.
    feed->listener_->RateMaybeChanged();  // nothing moved
    EXPECT_TRUE(Notifications().empty());
    feed->running[7] = 96000;
    feed->listener_->RateMaybeChanged();
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventConfigurationChanged});
    feed->listener_->CardLeft(7);
    // The second CardLeft finds no card. The single devices notification below shows it adds
    // nothing.
    feed->listener_->CardLeft(7);  // already gone: nothing more
    EXPECT_EQ(Notifications(), std::vector<std::int32_t>{wire::kEventDevicesChanged});
    ASSERT_TRUE(core->Backend().Devices().empty());
}

// Ids belong to a card's key: the same after a replug and after a restart from the saved
// state, new for another card.
TEST_F(LinuxAudioBackendTest, IdsStayWithTheKeyAcrossReplugAndRestart) {
    // Collects device ids, then input ids, then output ids. Statuses are ignored: a failed read
    // leaves its zeroed record, which adds no ids.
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
    // Same key "A" under card number 9: every device and channel id must match the first plug.
    feed->listener_->CardArrived(Card(9, "A"));  // another port, another card number
    EXPECT_EQ(ids(), first);

    // Round-trips the saved JSON through KeptStateFromJson into a fresh core. The ids below
    // therefore come only from the saved state.
    const json saved = core->Backend().Persistent();
    KeptState kept;
    std::string error;
    ASSERT_TRUE(driverd::KeptStateFromJson(saved, &kept, &error)) << error;
    Make(std::move(kept));
    feed->listener_->CardArrived(Card(7, "B"));
    feed->listener_->CardArrived(Card(8, "A"));
    const std::vector<std::uint32_t> both = ids();
    // 14 = 2 devices + 2 * 2 inputs + 2 * 4 outputs. Devices are listed by card number: B on card
    // 7 first, A on card 8 second.
    ASSERT_EQ(both.size(), 14u);
    // A keeps its saved device id. B, a key not seen before, gets a different one.
    EXPECT_EQ(both[1], first[0]);  // A, listed second by card number
    EXPECT_NE(both[0], first[0]);
    const auto devices = core->Backend().Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].vendorId, 0x1234);
    EXPECT_EQ(devices[1].serial, "A");
}

TEST(KeptStateTest, RefusesStateItCannotTrust) {
    // The documents are an array, a device id 5 with next_device_id 2, an input id 7 with
    // next_channel_id 3, and a device with no id and no counters. Each must fail and leave an
    // error message.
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

}  // namespace
