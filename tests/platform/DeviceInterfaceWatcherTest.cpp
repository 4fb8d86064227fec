// The inotify watcher against a private run directory in which the test plays the
// driver: it creates and removes the device entries itself.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/DeviceInterfaceWatcher.h"
#include "platform/DeviceObjectWatcher.h"
#include "support/ScopedRunDir.h"

namespace platform {
// Found by GoogleTest through the event's namespace; this file's own.
static void PrintTo(const DeviceInterfaceEvent& e, std::ostream* os) {
    *os << std::hex << "{0x" << e.type << ", " << e.name << "}";
}
}  // namespace platform

namespace fs = std::filesystem;
using platform::DeviceInterfaceEvent;
using platform::DeviceInterfaceWatcher;
using platform::kDeviceArrival;
using platform::kDeviceRemoveComplete;

namespace {

constexpr const char* kClass = "9C16E615-A7AC-458F-819F-718A8A11EF08";

std::string EntryName(const std::string& serial) {
    return "usb#vid_0000&pid_0000#" + serial + "#{9c16e615-a7ac-458f-819f-718a8a11ef08}";
}

class DeviceInterfaceWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        runDir = scopedRunDir.Path();
        classDir = runDir / kClass;
    }
    void TearDown() override { watcher.Unregister(); }

    void Plug(const std::string& serial) { std::ofstream(classDir / EntryName(serial)); }
    void Unplug(const std::string& serial) { fs::remove(classDir / EntryName(serial)); }

    // Collects events until `count` have arrived or nothing more comes for a while.
    std::vector<DeviceInterfaceEvent> Collect(std::size_t count) {
        std::vector<DeviceInterfaceEvent> events;
        while (events.size() < count) {
            pollfd fd{static_cast<int>(watcher.WaitHandle()), POLLIN, 0};
            if (poll(&fd, 1, 5000) <= 0) break;
            for (auto& event : watcher.ReadEvents()) events.push_back(event);
        }
        return events;
    }

    zeltest::ScopedRunDir scopedRunDir{"zel-watcher"};
    fs::path runDir;
    fs::path classDir;
    DeviceInterfaceWatcher watcher;
};

TEST_F(DeviceInterfaceWatcherTest, CreatesTheMissingClassDirectoryPrivateToTheUser) {
    ASSERT_TRUE(watcher.Register(kClass));
    struct stat st {};
    ASSERT_EQ(stat(classDir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DeviceInterfaceWatcherTest, PlugAndUnplugGiveArrivalAndRemovalInOrder) {
    fs::create_directory(classDir);
    Plug("present");  // plugged before registering: no event, as with the system
    ASSERT_TRUE(watcher.Register(kClass));
    EXPECT_TRUE(watcher.ReadEvents().empty());

    Plug("A1");
    Plug("B2");
    Unplug("A1");
    Unplug("present");
    const std::vector<DeviceInterfaceEvent> expected = {
        {kDeviceArrival, EntryName("A1")},
        {kDeviceArrival, EntryName("B2")},
        {kDeviceRemoveComplete, EntryName("A1")},
        {kDeviceRemoveComplete, EntryName("present")},
    };
    EXPECT_EQ(Collect(expected.size()), expected);
}

TEST_F(DeviceInterfaceWatcherTest, SurvivesTheDirectoryBeingRemovedAndRecreated) {
    ASSERT_TRUE(watcher.Register(kClass));
    Plug("A1");
    ASSERT_EQ(Collect(1).size(), 1u);

    fs::remove_all(classDir);  // the driver cleans up when it ends
    const std::vector<DeviceInterfaceEvent> removal = {{kDeviceRemoveComplete, EntryName("A1")}};
    EXPECT_EQ(Collect(1), removal);
    // Made again at once, so that a driver starting now finds it and is watched.
    EXPECT_TRUE(fs::is_directory(classDir));

    Plug("B2");
    const std::vector<DeviceInterfaceEvent> arrival = {{kDeviceArrival, EntryName("B2")}};
    EXPECT_EQ(Collect(1), arrival);
}

TEST_F(DeviceInterfaceWatcherTest, DirectoryMovedAwayReportsItsDevicesAsRemoved) {
    ASSERT_TRUE(watcher.Register(kClass));
    Plug("A1");
    ASSERT_EQ(Collect(1).size(), 1u);

    fs::rename(classDir, runDir / "old");  // no delete event for the entry inside
    const std::vector<DeviceInterfaceEvent> removal = {{kDeviceRemoveComplete, EntryName("A1")}};
    EXPECT_EQ(Collect(1), removal);

    Plug("B2");
    fs::remove(runDir / "old" / EntryName("A1"));  // the old directory is no longer watched
    Plug("C3");
    const std::vector<DeviceInterfaceEvent> arrivals = {{kDeviceArrival, EntryName("B2")},
                                                        {kDeviceArrival, EntryName("C3")}};
    EXPECT_EQ(Collect(2), arrivals);
}

TEST_F(DeviceInterfaceWatcherTest, UnregisteredWatcherHasNoHandleAndNoEvents) {
    EXPECT_FALSE(watcher.IsRegistered());
    EXPECT_EQ(watcher.WaitHandle(), -1);
    EXPECT_TRUE(watcher.ReadEvents().empty());
    ASSERT_TRUE(watcher.Register(kClass));
    watcher.Unregister();
    EXPECT_EQ(watcher.WaitHandle(), -1);
}

// The driver's socket appearing in the run directory (bind creates it) is what the
// object watcher reports; other entries coming and going are not.
TEST_F(DeviceInterfaceWatcherTest, ObjectWatcherReportsOnlyTheDriverSocketBeingCreated) {
    constexpr const char* kSocket = "{9C16E615-A7AC-458f-819F-718A8A11EF08}";
    platform::DeviceObjectWatcher objects;
    ASSERT_TRUE(objects.Watch(kSocket));
    auto appearedAfterEvents = [&] {
        pollfd fd{static_cast<int>(objects.WaitHandle()), POLLIN, 0};
        return poll(&fd, 1, 5000) == 1 && objects.TakeAppeared();
    };

    std::ofstream(runDir / "some-other-entry");
    EXPECT_FALSE(appearedAfterEvents());

    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (runDir / kSocket).string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(appearedAfterEvents());
    EXPECT_FALSE(objects.TakeAppeared()) << "taken once";
    close(listener);

    objects.Stop();
    EXPECT_EQ(objects.WaitHandle(), -1);
    EXPECT_FALSE(objects.TakeAppeared());
}

}  // namespace
