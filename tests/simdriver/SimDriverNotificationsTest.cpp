// Notification queues per connection, the registered eventfd, fault injection and the
// request log of the substitute driver's state machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "simdriver/CoreClient.h"

namespace {

// How often the eventfd was signalled since the last look (0: not at all).
std::uint64_t Signals(int fd) {
    // A read returns the eventfd counter and resets it to 0; on a nonblocking descriptor with no
    // signal the read fails, giving 0.
    std::uint64_t count = 0;
    if (::read(fd, &count, sizeof count) != sizeof count) return 0;
    return count;
}

class NotificationTest : public CoreTest {
protected:
    // A second connection, as the panel's notificator has, with its own event.
    simdriver::ConnectionId notifier = core.OpenConnection();
    // Nonblocking, so Signals can look without waiting; SetUp hands the core a duplicate, leaving
    // this descriptor for the test to read and close.
    int event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    void SetUp() override {
        ASSERT_GE(event, 0);
        // The 4-byte payload is zero; the event goes in as the descriptor argument.
        std::uint32_t handle = 0;
        ASSERT_EQ(
            Call(IOCTL_REGISTER_NOTIFICATION_EVENT, &handle, 4, nullptr, 0, ::dup(event), notifier),
            0u);
    }
    void TearDown() override { ::close(event); }

    std::vector<std::int32_t> Drain(simdriver::ConnectionId on) {
        std::vector<std::int32_t> codes;
        // At most 100 records per drain, so a queue that never empties cannot hang the test;
        // ENOMSG is the only accepted way to stop early.
        for (int i = 0; i < 100; ++i) {
            _DRIVER_NOTIFICATION record{};
            std::uint32_t status =
                Call(IOCTL_GET_NOTIFICATION, nullptr, 0, &record, sizeof record, -1, on);
            if (status != 0) {
                EXPECT_EQ(status, std::uint32_t(ENOMSG));
                break;
            }
            codes.push_back(record.EventCode);
        }
        return codes;
    }
};

TEST_F(NotificationTest, EveryConnectionHearsOfEveryChangeOnce) {
    Plug();  // arrival: code 2
    EXPECT_GE(Signals(event), 1u);
    std::uint32_t one = 1;
    ASSERT_EQ(Set(IOCTL_SET_INCLUDE_DEVICE_NAME, one), 0u);  // made by the other connection: 3
    EXPECT_GE(Signals(event), 1u);

    // The notifier hears both changes even though the fixture's own connection made the SET.
    EXPECT_EQ(Drain(notifier), (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(Drain(notifier), std::vector<std::int32_t>{}) << "each record is handed out once";
    EXPECT_EQ(Drain(connection), (std::vector<std::int32_t>{2, 3})) << "queues are per connection";

    // A SET that changes nothing queues nothing and signals nothing.
    ASSERT_EQ(Set(IOCTL_SET_INCLUDE_DEVICE_NAME, one), 0u);
    // Signals above reset the counter, so 0 here means no new signal.
    EXPECT_EQ(Signals(event), 0u);
    EXPECT_TRUE(Drain(notifier).empty());
}

TEST_F(NotificationTest, ChangesQueueTheirCodes) {
    Plug({"A", "A", 1, 1, 2});
    Plug({"B", "B", 1, 1, 2});
    // Drained first, so the two arrivals do not lead the list checked below.
    Drain(notifier);
    std::vector<std::uint32_t> ids = DeviceIds();

    _ZEL_USB_DEVICE_PROPERTIES record = Device(ids[1]);
    record.Ranking = 0;
    ASSERT_EQ(Set(IOCTL_SET_DEVICE_PROPERTIES, record), 0u);
    record = Device(ids[1]);
    std::strcpy(record.DeviceName, "Renamed");
    ASSERT_EQ(Set(IOCTL_SET_DEVICE_PROPERTIES, record), 0u);
    ASSERT_EQ(Set(IOCTL_SET_SAMPLE_RATE, _SETTING_VALUE{0, 44100}), 0u);
    std::string error;
    ASSERT_TRUE(core.Unplug("A", &error));
    core.Notify(-7);
    // Ranking change 2, rename 3, rate 3, unplug 2, then the -7 passed to Notify comes out
    // unchanged.
    EXPECT_EQ(Drain(notifier), (std::vector<std::int32_t>{2, 3, 3, 2, -7}));
}

TEST_F(NotificationTest, RegistrationNeedsAnEventAndReplacesTheOldOne) {
    std::uint32_t handle = 0;
    // With no descriptor the registration fails with EBADF.
    EXPECT_EQ(Call(IOCTL_REGISTER_NOTIFICATION_EVENT, &handle, 4, nullptr, 0, -1, notifier),
              std::uint32_t(EBADF));
    int second = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_EQ(
        Call(IOCTL_REGISTER_NOTIFICATION_EVENT, &handle, 4, nullptr, 0, ::dup(second), notifier),
        0u);
    // After re-registering only the newer event is signalled; the first no longer is.
    core.Notify(3);
    EXPECT_EQ(Signals(event), 0u);
    EXPECT_EQ(Signals(second), 1u);
    // Closing the connection gives up its event: no more signals.
    core.CloseConnection(notifier);
    core.Notify(3);
    EXPECT_EQ(Signals(second), 0u);
    ::close(second);
}

// Only an eventfd is an event: a pipe or a socket fills up and would block the driver.
TEST_F(NotificationTest, RegistrationRefusesDescriptorsThatAreNotEventfds) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    // Four kinds of descriptor that are not eventfds; each must be refused with EINVAL.
    const struct {
        const char* what;
        int fd;
    } cases[] = {
        {"pipe", pipeEnds[1]},
        {"socket", sockets[0]},
        {"file", ::open("/dev/null", O_WRONLY | O_CLOEXEC)},
        {"epoll", ::epoll_create1(EPOLL_CLOEXEC)},
    };
    std::uint32_t handle = 0;
    for (const auto& c : cases) {
        ASSERT_GE(c.fd, 0) << c.what;
        EXPECT_EQ(
            Call(IOCTL_REGISTER_NOTIFICATION_EVENT, &handle, 4, nullptr, 0, ::dup(c.fd), notifier),
            std::uint32_t(EINVAL))
            << c.what;
        ::close(c.fd);
    }
    ::close(pipeEnds[0]);
    ::close(sockets[1]);
    core.Notify(3);
    EXPECT_EQ(Signals(event), 1u) << "a refused descriptor leaves the registered event alone";
}

// A blocking eventfd whose counter is full would block the write; the driver skips it.
TEST_F(NotificationTest, AFullBlockingEventfdDoesNotStallTheDriver) {
    int full = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(full, 0);
    // Brings the counter to its largest value, 2^64 - 2, so a further write of 1 on this blocking
    // descriptor would block.
    ASSERT_EQ(::eventfd_write(full, 0xFFFFFFFFFFFFFFFEull), 0);
    simdriver::ConnectionId other = core.OpenConnection();
    std::uint32_t handle = 0;
    ASSERT_EQ(Call(IOCTL_REGISTER_NOTIFICATION_EVENT, &handle, 4, nullptr, 0, ::dup(full), other),
              0u);
    core.Notify(3);  // returns: a blocking write would hang here
    EXPECT_EQ(Signals(event), 1u);
    EXPECT_EQ(Drain(other), std::vector<std::int32_t>{3}) << "the record is queued all the same";
    ::close(full);
}

TEST_F(NotificationTest, AQueueThatIsNeverReadStaysBounded) {
    // Ten more codes than the bound: codes 0 to 9 are dropped, so the first record read is 10.
    for (std::size_t i = 0; i < simdriver::kMaxQueuedNotifications + 10; ++i)
        core.Notify(static_cast<std::int32_t>(i));
    _DRIVER_NOTIFICATION record{};
    ASSERT_EQ(Call(IOCTL_GET_NOTIFICATION, nullptr, 0, &record, sizeof record, -1, notifier), 0u);
    EXPECT_EQ(record.EventCode, 10) << "the oldest records are dropped";
}

TEST_F(CoreTest, InjectedFailuresAnswersAndDelaysApplyToTheNextRequests) {
    _DRIVER_VERSION_INFO version{};
    // With a count of 2 exactly the next two matching requests fail; the third gets the real
    // answer.
    core.Fail(IOCTL_GET_DRIVER_VERSION, 0xE0000099u, 2);
    EXPECT_EQ(Get(IOCTL_GET_DRIVER_VERSION, version), 0xE0000099u);
    EXPECT_EQ(Get(IOCTL_GET_DRIVER_VERSION, version), 0xE0000099u);
    EXPECT_EQ(Get(IOCTL_GET_DRIVER_VERSION, version), 0u);

    core.Fail(IOCTL_GET_STREAM_BUFFER, 5, 0);  // until cleared
    _STREAM_BUFFER_INFO stream;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(IOCTL_GET_STREAM_BUFFER, stream), 5u);
    // A status of 0 clears the injection.
    core.Fail(IOCTL_GET_STREAM_BUFFER, 0);
    EXPECT_EQ(Get(IOCTL_GET_STREAM_BUFFER, stream), 0u);

    // An answer replaces the payload and is cut to the caller's buffer.
    std::vector<std::uint8_t> bytes(300, 0xAB);
    bytes[0] = 65;  // DeviceCount beyond the capacity
    core.Answer(IOCTL_GET_DEVICE_LIST, bytes);
    // Asking for 260 bytes cuts the 300-byte answer: the output is exactly 260 long and its last
    // byte still comes from the answer.
    CoreReply reply = Handle(core, connection, IOCTL_GET_DEVICE_LIST, nullptr, 0, 260);
    EXPECT_EQ(reply.status, 0u);
    ASSERT_EQ(reply.out.size(), 260u);
    EXPECT_EQ(reply.out[0], 65);
    EXPECT_EQ(reply.out[259], 0xAB);
    // The answer is used once; the next request gets the real list, whose DeviceCount is 0 with
    // nothing plugged.
    EXPECT_EQ(Handle(core, connection, IOCTL_GET_DEVICE_LIST, nullptr, 0, 260).out[0], 0);

    core.Delay(IOCTL_GET_STREAM_BUFFER, 250);
    // The delay applies to one request: the first reply carries 250 ms, the next 0.
    EXPECT_EQ(Handle(core, connection, IOCTL_GET_STREAM_BUFFER, nullptr, 0, 16).delayMs, 250u);
    EXPECT_EQ(Handle(core, connection, IOCTL_GET_STREAM_BUFFER, nullptr, 0, 16).delayMs, 0u);

    // A failed registration still gives the eventfd back (closes it).
    int event = ::eventfd(0, EFD_CLOEXEC);
    int copy = ::dup(event);
    core.Fail(IOCTL_REGISTER_NOTIFICATION_EVENT, 1);
    std::uint32_t handle = 0;
    // F_GETFD failing on `copy` shows the core closed it despite the failure.
    EXPECT_EQ(Call(IOCTL_REGISTER_NOTIFICATION_EVENT, &handle, 4, nullptr, 0, copy), 1u);
    EXPECT_EQ(::fcntl(copy, F_GETFD), -1);
    ::close(event);
}

TEST_F(CoreTest, TheLogKeepsConnectionCodeAndStatusWithinItsBound) {
    simdriver::ConnectionId other = core.OpenConnection();
    _DRIVER_VERSION_INFO version;
    Get(IOCTL_GET_DRIVER_VERSION, version);
    // The output lands in the reply's own 12-byte buffer and Call skips the copy for a null out,
    // so only the status counts here.
    Call(IOCTL_GET_NOTIFICATION, nullptr, 0, nullptr, 12, -1, other);
    ASSERT_EQ(core.Log().size(), 2u);
    EXPECT_EQ(core.Log()[0].connection, connection);
    EXPECT_EQ(core.Log()[0].code, IOCTL_GET_DRIVER_VERSION);
    EXPECT_EQ(core.Log()[0].status, 0u);
    EXPECT_EQ(core.Log()[1].connection, other);
    EXPECT_EQ(core.Log()[1].status, std::uint32_t(ENOMSG));

    // kMaxLogEntries more requests push out the two entries above; the size stays at the bound and
    // the oldest entry left is a STEP1.
    for (std::size_t i = 0; i < simdriver::kMaxLogEntries; ++i)
        Handle(core, connection, IOCTL_BUFFER_CHANGE_STEP1, nullptr, 0, 0);
    EXPECT_EQ(core.Log().size(), simdriver::kMaxLogEntries);
    EXPECT_EQ(core.Log().front().code, IOCTL_BUFFER_CHANGE_STEP1);
    core.ClearLog();
    EXPECT_TRUE(core.Log().empty());
}

}  // namespace
