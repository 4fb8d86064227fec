// The driver connection against a fake driver socket: opening, the interface version, a
// driver that does not answer, and every wrapper's code and sizes.
#include <gtest/gtest.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "driver/ZivuUsbDriver.h"
#include "platform/Event.h"
#include "support/FakeDriverSocket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zeltest::FakeDriverSocket;
using Peer = FakeDriverSocket::Peer;
using Request = FakeDriverSocket::Request;

// Copies the record's raw bytes, padding included, so comparing them with a request's input or a
// driver answer checks every byte a wrapper sent or received.
template <typename Record>
Bytes BytesOf(const Record& record) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
    return Bytes(p, p + sizeof record);
}

// A record whose every byte is distinct from its neighbours, so a shifted or partial
// copy shows.
template <typename Record>
Record Filled() {
    Record record;
    auto* p = reinterpret_cast<std::uint8_t*>(&record);
    // Byte i holds (i * 13 + 5) mod 256: byte 0 is 5, byte 1 is 18, byte 19 is 252 and byte 20
    // wraps to 9; since 13 and 256 share no factor, the pattern repeats only every 256 bytes.
    for (std::size_t i = 0; i < sizeof record; ++i) p[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return record;
}

// Open of a name the fake does not listen on must fail before any connection is made, so no
// request can reach the fake.
TEST(ZivuUsbDriverOpen, AMissingDeviceLeavesTheConnectionClosedAndSendsNothing) {
    FakeDriverSocket fake(ZIVU_DRIVER_NAME);
    CZivuUsbDriver driver;
    EXPECT_EQ(driver.Open("{00000000-0000-0000-0000-000000000000}"),
              static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(driver.IsOpen());
    _DRIVER_VERSION_INFO info{};
    // While closed, requests return ZIVU_STATUS_NOT_OPEN without touching a socket; this holds for
    // the raw IoControl with null buffers and zero sizes too.
    EXPECT_EQ(driver.GetDriverVersion(info), ZIVU_STATUS_NOT_OPEN);
    EXPECT_EQ(driver.IoControl(IOCTL_BUFFER_CHANGE_STEP1, nullptr, 0, nullptr, 0),
              ZIVU_STATUS_NOT_OPEN);
    // No pending connection on the fake shows that Open never connected at all.
    EXPECT_FALSE(fake.HasPendingConnection());
    driver.Close();  // closing a closed connection does nothing
    EXPECT_FALSE(driver.IsOpen());
}

TEST(ZivuUsbDriverOpen, AcceptsOnlyInterfaceMajorTwo) {
    // The majors just below and above 2 are both rejected.
    for (std::uint8_t major : {1, 3}) {
        FakeDriverSocket fake(ZIVU_DRIVER_NAME);
        fake.Serve(FakeDriverSocket::Standard(major));
        CZivuUsbDriver driver;
        EXPECT_EQ(driver.Open(ZIVU_DRIVER_NAME), ZIVU_STATUS_WRONG_INTERFACE) << int(major);
        EXPECT_FALSE(driver.IsOpen());
        // Open closes the connection itself after rejecting the version, so the fake sees it end.
        EXPECT_TRUE(fake.WaitForClosedConnections(1));
        // The version check comes first, and a rejected major stops Open before any other request.
        ASSERT_EQ(fake.Requests().size(), 1u);  // nothing after the version request
        EXPECT_EQ(fake.Requests()[0].code, IOCTL_GET_DRIVER_VERSION);
        EXPECT_EQ(fake.Requests()[0].outSize, sizeof(_DRIVER_VERSION_INFO));
    }
}

TEST(ZivuUsbDriverOpen, AFailedVersionRequestReturnsItsStatusAndCloses) {
    // Two different driver statuses each come back from Open unchanged.
    for (std::uint32_t status : {ZIVU_STATUS_STREAMING, 31u}) {
        FakeDriverSocket fake(ZIVU_DRIVER_NAME);
        fake.Serve(
            [status](const Request& r, Peer& peer, int&) { peer.Reply(r.sequence, status); });
        CZivuUsbDriver driver;
        EXPECT_EQ(driver.Open(ZIVU_DRIVER_NAME), status);
        EXPECT_FALSE(driver.IsOpen());
        EXPECT_TRUE(fake.WaitForClosedConnections(1));
    }
}

// A driver that takes the connection but does not answer: Open keeps the broken
// connection, so that its wait handle tells when the driver answers; nothing waits again.
TEST(ZivuUsbDriverOpen, AnUnansweredVersionRequestKeepsTheConnectionBroken) {
    // Shortened so the unanswered request fails after 100 ms; the setting outlives the test, so
    // the end of the test restores 5 s.
    platform::SetDeviceRequestTimeout(std::chrono::milliseconds(100));
    FakeDriverSocket fake(ZIVU_DRIVER_NAME);
    fake.Serve([](const Request&, Peer&, int&) {});  // never answers
    CZivuUsbDriver driver;
    int broke = 0;
    // Counts how often the connection is marked broken; exactly one call is expected after both
    // the timeout and the later failed request.
    driver.SetBrokenHandler([&broke] { ++broke; });
    EXPECT_EQ(driver.Open(ZIVU_DRIVER_NAME), static_cast<std::uint32_t>(ETIMEDOUT));
    EXPECT_TRUE(driver.IsOpen());
    EXPECT_TRUE(driver.IsUnanswered());
    EXPECT_GE(driver.WaitHandle(), 0);
    // The broken connection fails the next request at once with the timeout's status and sends
    // nothing, so the fake still holds only the version request.
    EXPECT_EQ(driver.BufferChangeStep1(), static_cast<std::uint32_t>(ETIMEDOUT));
    EXPECT_EQ(broke, 1);
    EXPECT_EQ(fake.Requests().size(), 1u);

    driver.Close();
    EXPECT_FALSE(driver.IsBroken());
    // After Close the wait handle is -1 again, while the open but broken connection had a valid
    // one.
    EXPECT_EQ(driver.WaitHandle(), -1);
    platform::SetDeviceRequestTimeout(std::chrono::seconds(5));
}

TEST(ZivuUsbDriverOpen, OpeningTwiceKeepsTheFirstConnection) {
    FakeDriverSocket fake(ZIVU_DRIVER_NAME);
    fake.Serve(FakeDriverSocket::Standard());
    CZivuUsbDriver driver;
    EXPECT_EQ(driver.Open(ZIVU_DRIVER_NAME), 0u);
    // A second Open on an open connection returns 0 without connecting again or resending the
    // version request.
    EXPECT_EQ(driver.Open(ZIVU_DRIVER_NAME), 0u);
    EXPECT_TRUE(driver.IsOpen());
    EXPECT_EQ(fake.Connections(), 1);
    EXPECT_EQ(fake.Requests().size(), 1u);

    driver.Close();
    EXPECT_FALSE(driver.IsOpen());
    // After Close, requests fail with ZIVU_STATUS_NOT_OPEN and nothing more reaches the fake.
    EXPECT_EQ(driver.BufferChangeStep2(), ZIVU_STATUS_NOT_OPEN);
    EXPECT_EQ(fake.Requests().size(), 1u);
}

class ZivuUsbDriverOpened : public ::testing::Test {
protected:
    // Installs the standard major 2 handler, with `others` for codes it does not answer itself,
    // then opens; Open's version request is always the first request recorded.
    void Serve(FakeDriverSocket::Handler others = nullptr) {
        fake.Serve(FakeDriverSocket::Standard(2, std::move(others)));
        ASSERT_EQ(driver.Open(ZIVU_DRIVER_NAME), 0u);
    }
    // Gives a default Request when nothing was recorded, so a check against it fails instead of
    // reading past an empty vector.
    Request Last() {
        const std::vector<Request> all = fake.Requests();
        return all.empty() ? Request{} : all.back();
    }

    // Declared before the driver, so the fake is constructed first and destroyed after the driver.
    FakeDriverSocket fake{ZIVU_DRIVER_NAME};
    CZivuUsbDriver driver;
};

// Each wrapper sends its own code with exactly the sizes of its record; inputs travel
// byte for byte and answers land in the caller's record.
TEST_F(ZivuUsbDriverOpened, EveryWrapperSendsItsCodeWithExactSizes) {
    Serve();
    struct Case {
        const char* name;
        std::uint32_t code;
        std::uint32_t inSize;
        std::uint32_t outSize;
        // Calls the wrapper; fills the input it should send and the output it received.
        std::function<std::uint32_t(CZivuUsbDriver&, Bytes& sent, Bytes& received)> call;
    };
    // The lambda owns a copy of the record and is mutable so the wrapper can write into it; `sent`
    // stays empty, which is what a request without input must match.
    auto get = [](auto method, auto record) {
        return [method, record](CZivuUsbDriver& d, Bytes&, Bytes& received) mutable {
            const std::uint32_t status = (d.*method)(record);
            received = BytesOf(record);
            return status;
        };
    };
    // `sent` is taken before the call, so it holds exactly the bytes the wrapper should pass on.
    auto set = [](auto method, auto record) {
        return [method, record](CZivuUsbDriver& d, Bytes& sent, Bytes&) {
            sent = BytesOf(record);
            return (d.*method)(record);
        };
    };
    // The id's four bytes all differ, so a wrapper that sends it in the wrong order or width fails
    // the input check.
    auto byId = [](auto method, auto record) {
        return [method, record](CZivuUsbDriver& d, Bytes& sent, Bytes& received) mutable {
            const std::uint32_t id = 0x0A0B0C0Du;
            sent = BytesOf(id);
            const std::uint32_t status = (d.*method)(id, record);
            received = BytesOf(record);
            return status;
        };
    };
    // For requests with no input and no output; both byte vectors stay empty.
    auto none = [](auto method) {
        return [method](CZivuUsbDriver& d, Bytes&, Bytes&) { return (d.*method)(); };
    };
    using D = CZivuUsbDriver;
    // Set rows use Filled records so a shifted or partial input copy shows; Get rows start from
    // zeroed records so any byte left unwritten differs from the pattern.
    const Case cases[] = {
        {"GetDriverVersion", IOCTL_GET_DRIVER_VERSION, 0, 12,
         [](D& d, Bytes&, Bytes& received) {
             _DRIVER_VERSION_INFO info{};
             const std::uint32_t status = d.GetDriverVersion(info);
             received = BytesOf(info);
             return status;
         }},
        {"GetIncludeDeviceName", IOCTL_GET_INCLUDE_DEVICE_NAME, 0, 4,
         get(&D::GetIncludeDeviceName, std::uint32_t{0})},
        {"SetIncludeDeviceName", IOCTL_SET_INCLUDE_DEVICE_NAME, 4, 0,
         [](D& d, Bytes& sent, Bytes&) {
             const std::uint32_t flag = 1;
             sent = BytesOf(flag);
             return d.SetIncludeDeviceName(flag);
         }},
        {"GetNotification", IOCTL_GET_NOTIFICATION, 0, 12,
         get(&D::GetNotification, _DRIVER_NOTIFICATION{})},
        {"GetDeviceList", IOCTL_GET_DEVICE_LIST, 0, 260, get(&D::GetDeviceList, _DEVICE_LIST{})},
        {"GetChannelLists", IOCTL_GET_CHANNEL_LISTS, 0, 2056,
         get(&D::GetChannelLists, _CHANNEL_LISTS{})},
        {"GetClockMaster", IOCTL_GET_CLOCK_MASTER, 0, 12,
         get(&D::GetClockMaster, _CLOCK_MASTER_INFO{})},
        {"SetClockMaster", IOCTL_SET_CLOCK_MASTER, 12, 0,
         set(&D::SetClockMaster, Filled<_CLOCK_MASTER_INFO>())},
        {"GetRateSelectionMode", IOCTL_GET_RATE_SELECTION_MODE, 0, 8,
         [](D& d, Bytes&, Bytes& received) {
             std::uint32_t mode = 0;
             const std::uint32_t status = d.GetRateSelectionMode(mode);
             // Only Value (bytes 4 to 7 of the answer) reaches the caller.
             const Bytes answer = FakeDriverSocket::Pattern(IOCTL_GET_RATE_SELECTION_MODE, 8);
             received = answer;
             // `received` becomes the full pattern only when `mode` matches bytes 4 to 7;
             // otherwise it is cleared so the comparison with the pattern fails.
             if (std::memcmp(&mode, answer.data() + 4, 4) != 0) received.clear();
             return status;
         }},
        {"SetRateSelectionMode", IOCTL_SET_RATE_SELECTION_MODE, 8, 0,
         [](D& d, Bytes& sent, Bytes&) {
             // The wrapper takes a bare value and wraps it as a _SETTING_VALUE with a zero first
             // field, so setting 1 must send the bytes of {0, 1}.
             sent = BytesOf(_SETTING_VALUE{0, 1});
             return d.SetRateSelectionMode(1);
         }},
        {"GetSampleRateInfo", IOCTL_GET_SAMPLE_RATE_INFO, 0, 44,
         get(&D::GetSampleRateInfo, _SAMPLE_RATE_INFO{})},
        {"SetSampleRate", IOCTL_SET_SAMPLE_RATE, 8, 0,
         [](D& d, Bytes& sent, Bytes&) {
             sent = BytesOf(_SETTING_VALUE{0, 48000});
             return d.SetSampleRate(48000);
         }},
        {"GetSyncModeInfo", IOCTL_GET_SYNC_MODE_INFO, 4, 824,
         byId(&D::GetSyncModeInfo, _DEVICE_SYNC_MODE_INFO{})},
        {"SetSyncMode", IOCTL_SET_SYNC_MODE, 12, 0,
         set(&D::SetSyncMode, Filled<_SYNC_MODE_SELECTION>())},
        {"GetDeviceProperties", IOCTL_GET_DEVICE_PROPERTIES, 4, 512,
         byId(&D::GetDeviceProperties, _ZEL_USB_DEVICE_PROPERTIES{})},
        {"SetDeviceProperties", IOCTL_SET_DEVICE_PROPERTIES, 512, 0,
         set(&D::SetDeviceProperties, Filled<_ZEL_USB_DEVICE_PROPERTIES>())},
        {"GetChannelProperties", IOCTL_GET_CHANNEL_PROPERTIES, 4, 92,
         byId(&D::GetChannelProperties, _ZEL_USB_CHANNEL_PROPERTIES{})},
        {"SetChannelProperties", IOCTL_SET_CHANNEL_PROPERTIES, 92, 0,
         set(&D::SetChannelProperties, Filled<_ZEL_USB_CHANNEL_PROPERTIES>())},
        {"BufferChangeStep1", IOCTL_BUFFER_CHANGE_STEP1, 0, 0, none(&D::BufferChangeStep1)},
        {"BufferChangeStep2", IOCTL_BUFFER_CHANGE_STEP2, 0, 0, none(&D::BufferChangeStep2)},
        {"GetStreamBuffer", IOCTL_GET_STREAM_BUFFER, 0, 16,
         get(&D::GetStreamBuffer, _STREAM_BUFFER_INFO{})},
        {"SetStreamBuffer", IOCTL_SET_STREAM_BUFFER, 16, 0,
         set(&D::SetStreamBuffer, Filled<_STREAM_BUFFER_INFO>())},
        {"GetAsioBuffer", IOCTL_GET_ASIO_BUFFER, 0, 16,
         get(&D::GetAsioBuffer, _AUDIO_BUFFER_INFO{})},
        {"SetAsioBuffer", IOCTL_SET_ASIO_BUFFER, 16, 0,
         set(&D::SetAsioBuffer, Filled<_AUDIO_BUFFER_INFO>())},
        {"GetWdmBuffer", IOCTL_GET_WDM_BUFFER, 0, 16, get(&D::GetWdmBuffer, _AUDIO_BUFFER_INFO{})},
        {"SetWdmBuffer", IOCTL_SET_WDM_BUFFER, 16, 0,
         set(&D::SetWdmBuffer, Filled<_AUDIO_BUFFER_INFO>())},
        {"GetStreamStatistics", IOCTL_GET_STREAM_STATISTICS, 0, 60,
         get(&D::GetStreamStatistics, _STREAM_STATISTICS{})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes sent, received;
        // ASSERT stops at the first wrapper that fails, since its recorded request would not
        // describe this case.
        ASSERT_EQ(c.call(driver, sent, received), 0u);
        // Each wrapper sends one request, so the last recorded one belongs to the case just
        // called.
        const Request request = Last();
        EXPECT_EQ(request.code, c.code);
        EXPECT_EQ(request.inSize, c.inSize);
        EXPECT_EQ(request.outSize, c.outSize);
        EXPECT_EQ(request.input, sent);
        // Only event registration carries a descriptor; none of these wrappers may attach one.
        EXPECT_FALSE(request.carriedDescriptor);
        if (c.outSize > 0) {
            // The version request gets the standard handler's fixed answer, which Open must
            // accept; every other code gets the pattern the fake derives from its code and size.
            const Bytes answer = c.code == IOCTL_GET_DRIVER_VERSION
                                     ? Bytes{2, 0, 1, 2, 42, 0, 0, 0, 0, 0, 0, 0}
                                     : FakeDriverSocket::Pattern(c.code, c.outSize);
            EXPECT_EQ(received, answer);
        }
    }
}

TEST_F(ZivuUsbDriverOpened, DriverStatusesPassThroughAndLeaveTheConnectionOpen) {
    Serve([](const Request& r, Peer& peer, int&) {
        // Only SET_SAMPLE_RATE is refused with ZIVU_STATUS_STREAMING; every other request gets
        // 0x1F.
        peer.Reply(r.sequence, r.code == IOCTL_SET_SAMPLE_RATE ? ZIVU_STATUS_STREAMING : 0x1F);
    });
    EXPECT_EQ(driver.SetSampleRate(44100), ZIVU_STATUS_STREAMING);
    // A status the driver answered does not break the connection, unlike a timeout.
    EXPECT_TRUE(driver.IsOpen());
    // A failed mode request leaves the caller's value as it was.
    std::uint32_t mode = 7;
    EXPECT_EQ(driver.GetRateSelectionMode(mode), 0x1Fu);
    EXPECT_EQ(mode, 7u);
}

// Another connection found the driver silent: Break makes this one fail at once too.
TEST_F(ZivuUsbDriverOpened, BreakFailsEveryRequestAtOnceUntilClosed) {
    Serve();
    // Marks this connection as unanswered with the given status without any request being sent.
    driver.Break(static_cast<std::uint32_t>(ETIMEDOUT));
    EXPECT_TRUE(driver.IsUnanswered());
    // The request fails at once with the status given to Break and reaches no driver.
    EXPECT_EQ(driver.BufferChangeStep1(), static_cast<std::uint32_t>(ETIMEDOUT));
    EXPECT_EQ(fake.Requests().size(), 1u) << "only the version request of Open";
}

TEST_F(ZivuUsbDriverOpened, RegisteringTheEventHandsItToTheDriver) {
    Serve([](const Request& r, Peer& peer, int& descriptor) {
        // Writes to the passed descriptor only when one arrived, so the event is signalled only if
        // the descriptor really reached the driver side.
        if (descriptor >= 0) eventfd_write(descriptor, 1);
        peer.Reply(r.sequence, 0);
    });
    platform::Event event;
    ASSERT_EQ(driver.RegisterNotificationEvent(event), 0u);
    const Request request = Last();
    EXPECT_EQ(request.code, IOCTL_REGISTER_NOTIFICATION_EVENT);
    EXPECT_EQ(request.inSize, 4u);
    EXPECT_EQ(request.outSize, 0u);
    // The input is the event's native handle as a 4-byte value, alongside the descriptor itself.
    EXPECT_EQ(request.input, BytesOf(static_cast<std::uint32_t>(event.NativeHandle())));
    EXPECT_TRUE(request.carriedDescriptor);
    // The wait ends with 0 within 5000 ms only because the driver side wrote to the descriptor it
    // received.
    EXPECT_EQ(platform::WaitForAny({&event}, 5000), 0);
}

}  // namespace
