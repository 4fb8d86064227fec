// The server loop over the real socket, run in-process by the test fixture: framing,
// malformed frames, the eventfd that travels with a request, delays, and the fixture's
// own calls.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "simdriver/RawClient.h"
#include "simdriver/server/ControlClient.h"
#include "simdriver/server/SimServer.h"
#include "support/SimDriverInProcess.h"
#include "support/TempDir.h"
#include "wire/SocketFraming.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using wire::kMaxPayload;
using wire::kRequestMagic;

// Google Test builds a fresh fixture for each test, so every test gets its own in-process
// simulator and socket and does not see what an earlier test plugged or changed.
class SimServerTest : public ::testing::Test {
protected:
    zeltest::SimDriverInProcess sim;
};

// Two connections are used so that notifications go to one while the other makes plain queries,
// and the request log at the end must show both connection ids.
TEST_F(SimServerTest, AnswersRequestsAndSignalsTheEventThatCameWithTheRequest) {
    RawClient model(sim.SocketPath());
    RawClient notifier(sim.SocketPath());
    _DRIVER_VERSION_INFO version{};
    ASSERT_EQ(model.Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
    EXPECT_EQ(version.InterfaceMajor, 2);

    // EFD_NONBLOCK makes the read below fail at once instead of waiting when nothing was
    // signalled, so the eight-byte read only passes if Plug has signalled the event by the time it
    // returns.
    int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::uint32_t handle = static_cast<std::uint32_t>(event);
    // The fifth argument sends the eventfd along with the frame. The same request without a
    // descriptor is refused with EBADF, so the number in the payload alone registers nothing.
    ASSERT_EQ(notifier.Request(IOCTL_REGISTER_NOTIFICATION_EVENT, &handle, 4, 0, event).status, 0u);
    EXPECT_EQ(notifier.Request(IOCTL_REGISTER_NOTIFICATION_EVENT, &handle, 4, 0).status,
              std::uint32_t(EBADF));

    std::string serial = sim.Plug({"", "Desk", 2, 2, 3});
    std::uint64_t signals = 0;
    // Reading an eventfd returns its whole 64-bit counter and resets it, so the value can be above
    // one if more than one signal arrived.
    ASSERT_EQ(::read(event, &signals, sizeof signals), 8);
    EXPECT_GE(signals, 1u);
    _DRIVER_NOTIFICATION record{};
    // The plug queued exactly one record. The first Get returns it, and the second finds the queue
    // empty and gets ENOMSG.
    ASSERT_EQ(notifier.Get(IOCTL_GET_NOTIFICATION, record), 0u);
    EXPECT_EQ(record.EventCode, 2);
    EXPECT_EQ(notifier.Get(IOCTL_GET_NOTIFICATION, record), std::uint32_t(ENOMSG));

    _DEVICE_LIST list{};
    ASSERT_EQ(model.Get(IOCTL_GET_DEVICE_LIST, list), 0u);
    ASSERT_EQ(list.DeviceCount, 1u);
    _ZEL_USB_DEVICE_PROPERTIES device{};
    ASSERT_EQ(model.Get(IOCTL_GET_DEVICE_PROPERTIES, device, &list.DeviceIds[0], 4), 0u);
    EXPECT_STREQ(device.SerialNumber, serial.c_str());
    ::close(event);

    auto log = sim.Log();
    ASSERT_FALSE(log.empty());
    // The log keeps requests in arrival order, so its last entry is the properties request just
    // made.
    EXPECT_EQ(log.back().code, IOCTL_GET_DEVICE_PROPERTIES);
    // Entry 0 is the model's version request and entry 2 falls among the notifier's requests, so
    // their connection ids must differ.
    EXPECT_NE(log.front().connection, log[2].connection);
}

// Each bad frame goes over its own new connection with an eventfd attached, and after each one the
// long-lived good connection must still be answered.
TEST_F(SimServerTest, MalformedFramesAreAnsweredAndOtherConnectionsKeepWorking) {
    RawClient good(sim.SocketPath());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> message;
        std::uint32_t status;  // 0: the connection is closed instead
    };
    // Twelve input bytes sent with an inSize of 0 make the 'input longer than inSize' case.
    std::vector<std::uint8_t> twelve(12, 0);
    // The 10-byte message is cut inside the header but still carries sequence 7, which the error
    // reply must echo. The 2-byte message cannot hold a sequence, so the server closes the
    // connection instead of answering. In the last size case inSize stays at the limit, and only
    // the message itself is too long.
    const Case cases[] = {
        {"bad magic", RawClient::Frame(0x12345678, 7, IOCTL_GET_DRIVER_VERSION, 0, 12, {}), EPROTO},
        {"header cut", {0x5A, 0x4C, 0x45, 0x51, 7, 0, 0, 0, 1, 2}, EPROTO},
        {"input shorter than inSize",
         RawClient::Frame(kRequestMagic, 7, IOCTL_SET_CLOCK_MASTER, 12, 0, {1, 2}), EPROTO},
        {"input longer than inSize",
         RawClient::Frame(kRequestMagic, 7, IOCTL_GET_DRIVER_VERSION, 0, 12, twelve), EPROTO},
        {"inSize over the limit",
         RawClient::Frame(kRequestMagic, 7, IOCTL_SET_CLOCK_MASTER, kMaxPayload + 1, 0, {}),
         EINVAL},
        {"outSize over the limit",
         RawClient::Frame(kRequestMagic, 7, IOCTL_GET_DRIVER_VERSION, 0, 0xFFFFFFFF, {}), EINVAL},
        {"message over the limit",
         RawClient::Frame(kRequestMagic, 7, IOCTL_SET_CLOCK_MASTER, kMaxPayload, 0,
                          std::vector<std::uint8_t>(kMaxPayload + 64)),
         EINVAL},
        {"too short for a sequence", {0x5A, 0x4C}, 0},
    };
    for (const Case& c : cases) {
        RawClient bad(sim.SocketPath());
        int event = ::eventfd(0, EFD_CLOEXEC);
        bad.SendRaw(c.message, event);  // a descriptor with a bad frame is closed again
        ::close(event);
        // Waits up to 5000 ms. No reply together with a closed socket marks the close case.
        std::optional<RawClient::Response> reply = bad.Receive(5000);
        if (c.status == 0) {
            EXPECT_FALSE(reply) << c.what;
            EXPECT_TRUE(bad.Closed()) << c.what;
        } else {
            ASSERT_TRUE(reply) << c.what;
            EXPECT_EQ(reply->sequence, 7u) << c.what;
            EXPECT_EQ(reply->status, c.status) << c.what;
            EXPECT_TRUE(reply->out.empty()) << c.what;
            // The connection stays usable after an error reply.
            _DRIVER_VERSION_INFO version{};
            EXPECT_EQ(bad.Get(IOCTL_GET_DRIVER_VERSION, version), 0u) << c.what;
        }
        _DRIVER_VERSION_INFO version{};
        EXPECT_EQ(good.Get(IOCTL_GET_DRIVER_VERSION, version), 0u) << c.what;
    }
}

TEST_F(SimServerTest, ARepliesCarriesAtMostTheRequestedBytesAndKeepsItsSequence) {
    RawClient client(sim.SocketPath());
    // Answer makes the server reply with these bytes. With 40 given and 12 requested, only the
    // first 12 come back.
    sim.Answer(IOCTL_GET_NOTIFICATION, std::vector<std::uint8_t>(40, 0x33));
    RawClient::Response response = client.Request(IOCTL_GET_NOTIFICATION, nullptr, 0, 12);
    EXPECT_EQ(response.status, 0u);
    EXPECT_EQ(response.out, std::vector<std::uint8_t>(12, 0x33));
    sim.Answer(IOCTL_GET_DRIVER_VERSION, {2, 0});
    // An answer shorter than the requested size is sent as it is: 2 bytes against an outSize of
    // 12.
    response = client.Request(IOCTL_GET_DRIVER_VERSION, nullptr, 0, 12);
    EXPECT_EQ(response.out, (std::vector<std::uint8_t>{2, 0}));
    // Sizes the driver does not accept fail, with no payload.
    response = client.Request(IOCTL_GET_DRIVER_VERSION, nullptr, 0, 13);
    EXPECT_EQ(response.status, std::uint32_t(EINVAL));
    EXPECT_TRUE(response.out.empty());
}

TEST_F(SimServerTest, ADelayedAnswerDoesNotHoldUpAnyoneElse) {
    RawClient slow(sim.SocketPath());
    RawClient other(sim.SocketPath());
    // The statistics request is held for 800 ms. It is sent raw with sequence 41 so that its late
    // reply can be matched.
    sim.Delay(IOCTL_GET_STREAM_STATISTICS, 800);
    slow.SendRaw(RawClient::Frame(kRequestMagic, 41, IOCTL_GET_STREAM_STATISTICS, 0, 60, {}));
    EXPECT_FALSE(slow.Receive(100)) << "answered before its delay";
    // Meanwhile the server goes on: the other connection, and the slow one itself.
    _DRIVER_VERSION_INFO version{};
    EXPECT_EQ(other.Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
    // This Get on the same connection is answered while sequence 41 is still pending, so replies
    // on one connection need not come back in request order.
    EXPECT_EQ(slow.Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
    std::optional<RawClient::Response> late = slow.Receive(10000);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->sequence, 41u);
    // The late reply fills all 60 requested bytes.
    EXPECT_EQ(late->out.size(), 60u);
}

TEST_F(SimServerTest, MutateReachesCapacitiesThatPlugDoesNotMake) {
    // 64 devices of 4 inputs and 4 outputs give 256 channels each way, which the channel list must
    // report.
    for (int i = 0; i < 64; ++i) sim.Plug({"", "", 4, 4, 1});
    // Mutate edits the state directly: eight rates, and 16 sources on the first device with the
    // last one current, none of which the Plug calls above set.
    sim.Mutate([](simdriver::SimState& state) {
        state.rates = {32000, 44100, 48000, 64000, 88200, 96000, 176400, 192000};
        state.devices[0].sources.clear();
        for (std::uint32_t i = 0; i < 16; ++i)
            state.devices[0].sources.push_back({0, i + 1, "Clock " + std::to_string(i + 1)});
        state.devices[0].currentSource = 15;
    });
    RawClient client(sim.SocketPath());
    _DEVICE_LIST list{};
    ASSERT_EQ(client.Get(IOCTL_GET_DEVICE_LIST, list), 0u);
    EXPECT_EQ(list.DeviceCount, 64u);
    _CHANNEL_LISTS channels{};
    ASSERT_EQ(client.Get(IOCTL_GET_CHANNEL_LISTS, channels), 0u);
    EXPECT_EQ(channels.InputCount, 256u);
    EXPECT_EQ(channels.OutputCount, 256u);
    _SAMPLE_RATE_INFO rates{};
    ASSERT_EQ(client.Get(IOCTL_GET_SAMPLE_RATE_INFO, rates), 0u);
    EXPECT_EQ(rates.RateCount, 8u);
    _DEVICE_SYNC_MODE_INFO sync{};
    ASSERT_EQ(client.Get(IOCTL_GET_SYNC_MODE_INFO, sync, &list.DeviceIds[0], 4), 0u);
    EXPECT_EQ(sync.SourceCount, 16u);
    // Source names count from 1, so index 15 is named Clock 16.
    EXPECT_STREQ(sync.CurrentSource.SourceName, "Clock 16");
    // A 65th plug is refused with an exception, and the device directory still holds one entry per
    // device, 64 in all.
    EXPECT_THROW(sim.Plug(), std::runtime_error);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sim.DeviceDir()),
                            std::filesystem::directory_iterator()),
              64);
}

TEST_F(SimServerTest, RestartKeepsTheStateAndTheDeviceEntries) {
    std::string serial = sim.Plug({"KEEP1", "Kept", 1, 1, 2});
    RawClient client(sim.SocketPath());
    // The input is two 32-bit values, 0 and 96000; 96000 is the rate the restarted server must
    // still report.
    ASSERT_EQ(
        client.Request(IOCTL_SET_SAMPLE_RATE, std::array<std::uint32_t, 2>{0, 96000}.data(), 8, 0)
            .status,
        0u);
    std::string entry =
        sim.DeviceDir() + "/usb#vid_0000&pid_0000#KEEP1#{9c16e615-a7ac-458f-819f-718a8a11ef08}";
    EXPECT_TRUE(std::filesystem::exists(entry));

    sim.Stop();
    EXPECT_FALSE(std::filesystem::exists(entry)) << "a clean exit removes the entries";
    EXPECT_FALSE(std::filesystem::exists(sim.SocketPath()));
    // Start must recreate the entries and bring back both the rate and the device name.
    sim.Start();
    EXPECT_TRUE(std::filesystem::exists(entry));
    nlohmann::json dump = sim.Dump();
    EXPECT_EQ(dump["rate"], 96000);
    EXPECT_EQ(dump["devices"][0]["name"], "Kept");

    sim.Unplug(serial);
    EXPECT_FALSE(std::filesystem::exists(entry));
}

}  // namespace

namespace {

// A control client that connects and then sends nothing would hold a descriptor for ever;
// the server closes it after its idle time, and keeps answering everyone else.
TEST(SimServerControl, ClosesAControlConnectionThatStaysIdle) {
    zeltest::TempDir dir;
    // The arguments are the run directory, the state file and an idle time of 200 ms. The loop
    // runs on its own thread until Stop.
    simdriver::SimServer server(
        {dir.Path() + "/run", dir.Path() + "/state.json", std::chrono::milliseconds(200)});
    std::string error;
    ASSERT_EQ(server.Start(&error), simdriver::StartResult::Started) << error;
    std::thread loop([&] { server.Run(); });

    // This raw connection to the control socket never sends anything.
    int idle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, server.ControlPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    nlohmann::json answer;
    // A dump over a separate connection is still answered while the idle one stays open.
    ASSERT_TRUE(
        simdriver::SendControlCommand(server.RunDir(), {{"command", "dump"}}, &answer, &error))
        << error;
    EXPECT_TRUE(answer.value("ok", false));

    pollfd closed{idle, POLLIN, 0};
    // Waits up to 20 s for the idle socket to become readable, which happens when the server
    // closes it. recv then returns 0 for the orderly close.
    ASSERT_EQ(::poll(&closed, 1, 20000), 1) << "the idle connection is closed";
    char byte;
    EXPECT_EQ(::recv(idle, &byte, 1, 0), 0);
    ::close(idle);
    // Stop makes Run return, so the thread can be joined.
    server.Stop();
    loop.join();
}

}  // namespace
