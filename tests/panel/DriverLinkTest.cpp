// The driver link on its own, with no widget at all (a QCoreApplication only): its
// notifications drained across turns, reloads spaced, a driver that hangs up told apart
// from one that falls silent, and the reconnect when the driver comes back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <memory>
#include <vector>

#include "driver/Drv.h"
#include "driver/ZivuUsbNotificator.h"
#include "panel/DriverLink.h"
#include "platform/DeviceInterfaceWatcher.h"
#include "support/SimDriverInProcess.h"
#include "wire/NotificationCodes.h"

using zeltest::SimDriverInProcess;

namespace {

QCoreApplication& CoreApp() {
    static int argc = 1;
    static char name[] = "zel-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class DriverLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoreApp();
        clock.start();
    }

    void MakeLink() {
        link = std::make_unique<CDriverLink>(drv, notificator);
        QObject::connect(link.get(), &CDriverLink::ReloadWanted, [this] { Reload(); });
        link->Open();
        link->Attach();
    }

    // What the view's reload does for the link: read the driver, then let the link look.
    void Reload() {
        starts.push_back(clock.elapsed());
        drv.LoadDevices();
        link->UpdateLinkState();
        ends.push_back(clock.elapsed());
    }
    int Reloads() const { return static_cast<int>(starts.size()); }

    std::size_t Requests(std::uint32_t code, bool answeredOnly = false) {
        std::size_t count = 0;
        for (const auto& entry : sim.Log())
            count += entry.code == code && (!answeredOnly || entry.status == 0);
        return count;
    }

    // Lets every posted event and timer that is due be handled.
    static void Settle() { QTest::qWait(200); }

    SimDriverInProcess sim{false};  // first, so the link finds its run directory
    CDrv drv;
    CZivuUsbNotificator notificator;
    std::unique_ptr<CDriverLink> link;
    QElapsedTimer clock;
    std::vector<qint64> starts;  // of each reload, ms on `clock`
    std::vector<qint64> ends;
};

// One turn reads a batch and no more; the rest is read on later turns, and the pages
// reload once, after the queue has run dry.
TEST_F(DriverLinkTest, NotificationsAreReadABatchPerTurnThenReloadOnce) {
    sim.Start();
    MakeLink();
    ASSERT_TRUE(notificator.IsRunning());
    sim.ClearLog();
    const int queued = 2 * CDriverLink::kDrainBatch + 7;
    for (int i = 0; i < queued; ++i) sim.Notify(wire::kEventDevicesChanged);

    link->OnDriverEvent();
    EXPECT_EQ(Requests(IOCTL_GET_NOTIFICATION), std::size_t{CDriverLink::kDrainBatch});
    EXPECT_EQ(Reloads(), 0) << "reloaded before the queue ran dry";

    ASSERT_TRUE(QTest::qWaitFor([&] { return Reloads() == 1; }));
    Settle();
    EXPECT_EQ(Reloads(), 1);
    EXPECT_EQ(Requests(IOCTL_GET_NOTIFICATION, true), static_cast<std::size_t>(queued));
}

// Changes that keep coming: between the end of one reload and the start of the next
// there is always the spacing, and the last change is followed by a reload.
TEST_F(DriverLinkTest, ReloadsAreSpacedAndTheLastChangeIsFollowedByOne) {
    constexpr std::chrono::milliseconds kSpacing{60};
    sim.Start();
    MakeLink();
    link->SetReloadSpacing(kSpacing);
    qint64 lastChange = 0;
    for (int i = 0; i < 30; ++i) {
        sim.Notify(wire::kEventConfigurationChanged);
        lastChange = clock.elapsed();
        QTest::qWait(10);  // the window keeps turning between changes
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !starts.empty() && starts.back() >= lastChange; }));

    ASSERT_GE(Reloads(), 2);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - ends[i - 1], kSpacing.count()) << "reload " << i;
}

// A driver that ends is reconnected at once: the pages show it absent, and when it
// comes back the link finds it with a fresh notificator, and its notifications arrive.
TEST_F(DriverLinkTest, ADriverThatHangsUpIsReconnectedWhenItComesBack) {
    sim.Start();
    MakeLink();
    ASSERT_TRUE(drv.IsOpen());

    sim.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drv.IsOpen(); }));
    EXPECT_EQ(link->LinkState(), DriverLinkState::Absent);
    EXPECT_TRUE(link->ReconnectWatch().IsWatchingDriver());

    sim.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drv.IsOpen() && notificator.IsRunning(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link->LinkState() == DriverLinkState::NoDevices; }));
    EXPECT_FALSE(link->ReconnectWatch().IsWatchingDriver()) << "nothing watched while connected";
    const int before = Reloads();
    sim.Plug();  // its notification, and its arrival in the interface directory
    EXPECT_TRUE(QTest::qWaitFor([&] { return Reloads() > before; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->LinkState() == DriverLinkState::Connected; }));
}

// A driver that stops answering is not reconnected: the pages reload once to show it
// gone (every request failing at once), and its late answer brings the link back.
TEST_F(DriverLinkTest, ADriverThatFallsSilentIsAskedNothingUntilItAnswers) {
    sim.Start();
    sim.Plug();
    MakeLink();
    ASSERT_EQ(drv.LoadDevices(), 0u);
    sim.Delay(IOCTL_GET_DEVICE_LIST, 3000);

    EXPECT_NE(drv.LoadDevices(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Reloads() == 1; }));
    EXPECT_TRUE(drv.IsOpen()) << "a silent driver is waited for on its connection";
    EXPECT_EQ(link->LinkState(), DriverLinkState::Unanswered);
    EXPECT_TRUE(link->ReconnectWatch().IsWatchingAnswer());
    sim.ClearLog();
    link->OnDeviceChange(platform::kDeviceArrival, "usb#vid_0000&pid_0000#S9#{x}");
    link->OnDriverEvent();
    QCoreApplication::sendPostedEvents(link.get());
    EXPECT_TRUE(sim.Log().empty()) << "asked while it was known not to answer";

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return link->LinkState() == DriverLinkState::Connected && !drv.IsBroken(); }, 15000));
    EXPECT_TRUE(notificator.IsRunning());
}

}  // namespace
