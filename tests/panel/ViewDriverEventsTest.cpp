// The view against the substitute driver served in-process: draining the driver's
// notifications, hot-plugging through the device-interface directory, reconnecting with
// a fresh notificator, a driver that restarts and one that stops answering.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <cstring>
#include <string>

#include "ViewTestSupport.h"
#include "driver/Drv.h"
#include "panel/ControlIds.h"
#include "support/FakeDriverSocket.h"
#include "support/QtTestApp.h"
#include "support/SimDriverInProcess.h"
#include "support/WaitUntil.h"

using namespace viewtest;
using zeltest::SimDriverInProcess;

namespace {

class ViewDriverEventsTest : public ::testing::Test {
protected:
    void SetUp() override { zeltest::App(); }

    void MakeView() {
        view = std::make_unique<CZEL_USB_CPLView>();
        frame.Watch(*view);
        view->OnInitialUpdate();
        recorder = std::make_unique<ReloadRecorder>(*view);
    }

    // The statuses of the GET_NOTIFICATION requests in the driver's log, in order.
    std::vector<std::uint32_t> NotificationReads() {
        std::vector<std::uint32_t> statuses;
        for (const auto& entry : sim.Log())
            if (entry.code == IOCTL_GET_NOTIFICATION) statuses.push_back(entry.status);
        return statuses;
    }

    std::size_t Requests(std::uint32_t code) {
        std::size_t count = 0;
        for (const auto& entry : sim.Log()) count += entry.code == code;
        return count;
    }

    // Changes that keep coming (devices plugged one after another, each a device event,
    // or renames the driver announces) reload the pages at most once per spacing,
    // measured from the end of one reload to the start of the next, and the state after
    // the last change is shown.
    void ChangesThatKeepComing(bool plug) {
        sim.Start();
        sim.Plug({"S0", "Device 0"});
        MakeView();
        constexpr int kChanges = 40;
        QElapsedTimer storm;
        storm.start();
        for (int i = 1; i <= kChanges; ++i) {
            const std::string name = "Device " + std::to_string(i);
            if (plug)
                sim.Plug({"S" + std::to_string(i), name, 1, 1, 1});
            else
                sim.Mutate([&](simdriver::SimState& state) { state.devices[0].name = name; });
            ProcessEventsUntil([] { return false; }, 10);  // the window keeps turning
        }
        const qint64 elapsed = storm.elapsed();
        EXPECT_LE(recorder->FullReloads(), elapsed / CDriverLink::kReloadSpacing.count() + 1)
            << "in " << elapsed << " ms";

        const int rows = plug ? kChanges + 1 : 1;
        const QString lastName = QStringLiteral("Device %1").arg(kChanges);
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return zeltest::Control<CListCtrlEx>(view->m_dlgDevices, ctl_id::kDeviceList)
                           .GetItemCount() == rows &&
                   zeltest::Control<CListCtrlEx>(view->m_dlgDevices, ctl_id::kDeviceList)
                           .GetItemText(rows - 1, 0) == lastName;
        }));
        EXPECT_EQ(recorder->reloads.mid(recorder->reloads.size() - 5), kFullReload);
    }

    // Lets every posted message be handled.
    static void Settle() {
        ProcessEventsUntil([] { return false; }, 200);
    }

    SimDriverInProcess sim{false};  // first, so the view finds its run directory
    FakeFrame frame;
    std::unique_ptr<CZEL_USB_CPLView> view;
    std::unique_ptr<ReloadRecorder> recorder;
};

TEST_F(ViewDriverEventsTest, TheQueueIsDrainedThenThePagesReloadOnce) {
    sim.Start();
    MakeView();
    ASSERT_TRUE(theDrv.IsOpen());
    ASSERT_TRUE(view->m_notificator.IsRunning());
    sim.ClearLog();

    // Queued before the event loop runs: the first message finds all three.
    sim.Notify(1);
    sim.Notify(2);
    sim.Notify(3);
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder->FullReloads() == 1; }));
    Settle();

    EXPECT_EQ(recorder->reloads, kFullReload);
    const std::vector<std::uint32_t> reads = NotificationReads();
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ(std::vector<std::uint32_t>(reads.begin(), reads.begin() + 4),
              (std::vector<std::uint32_t>{0, 0, 0, reads[3]}));
    EXPECT_NE(reads[3], 0u) << "the drain goes on after the last notification";
    // Later messages of the same burst (one per signal at most) each read once and find
    // nothing.
    EXPECT_LE(reads.size(), 4u + 2u);
    for (std::size_t i = 4; i < reads.size(); ++i) EXPECT_NE(reads[i], 0u);
}

// More changes than one drain batch holds still give one reload, after the last batch.
TEST_F(ViewDriverEventsTest, AStormLongerThanABatchReloadsOnceWhenTheQueueRunsDry) {
    sim.Start();
    MakeView();
    const int storm = 5 * CDriverLink::kDrainBatch + 7;
    for (int i = 0; i < storm; ++i) sim.Notify(2 + i % 2);
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder->FullReloads() == 1; }));
    Settle();
    EXPECT_EQ(recorder->reloads, kFullReload);
    std::size_t read = 0;
    for (std::uint32_t status : NotificationReads()) read += status == 0;
    EXPECT_EQ(read, static_cast<std::size_t>(storm));
}

TEST_F(ViewDriverEventsTest, ADriverThatNeverRunsOutDoesNotFreezeTheWindow) {
    sim.Start();
    MakeView();
    _DRIVER_NOTIFICATION record{};
    record.EventCode = 1;
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    sim.Answer(IOCTL_GET_NOTIFICATION, bytes, 0);  // until cleared
    sim.Notify(1);

    // Timers still fire while the drain goes on, batch after batch.
    bool timerFired = false;
    QTimer::singleShot(50, [&] { timerFired = true; });
    EXPECT_TRUE(ProcessEventsUntil([&] { return timerFired; }));
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return Requests(IOCTL_GET_NOTIFICATION) > 3 * CDriverLink::kDrainBatch; }));

    // Once the driver runs out, the drain ends.
    sim.ClearFaults();
    Settle();
    const std::size_t afterClear = Requests(IOCTL_GET_NOTIFICATION);
    Settle();
    EXPECT_EQ(Requests(IOCTL_GET_NOTIFICATION), afterClear);
    EXPECT_TRUE(recorder->reloads.isEmpty());
}

TEST_F(ViewDriverEventsTest, DevicesPluggedOneAfterAnotherReloadAtMostOncePerSpacing) {
    ChangesThatKeepComing(true);
}

TEST_F(ViewDriverEventsTest, RenamesTheDriverKeepsAnnouncingReloadAtMostOncePerSpacing) {
    ChangesThatKeepComing(false);
}

TEST_F(ViewDriverEventsTest, ArrivalReconnectsAndRestartsTheNotificatorOnTheNewConnection) {
    sim.Start();
    MakeView();
    sim.ClearLog();

    EXPECT_TRUE(view->OnDeviceChange(0x8000, "usb#vid_0000&pid_0000#S1#{9c16e615}"));
    QCoreApplication::sendPostedEvents(&view->Link());

    EXPECT_EQ(recorder->reloads, kFullReload);
    EXPECT_TRUE(theDrv.IsOpen());
    EXPECT_TRUE(view->m_notificator.IsRunning());
    EXPECT_EQ(Requests(IOCTL_REGISTER_NOTIFICATION_EVENT), 1u);
    // The new notificator's connection carries notifications to the view.
    sim.Notify(2);
    EXPECT_TRUE(ProcessEventsUntil([&] { return recorder->FullReloads() == 2; }));
}

// The driver ends and comes back (a restart): the panel shows no driver in between, and
// afterwards the devices and the driver's notifications reach it again.
TEST_F(ViewDriverEventsTest, ARestartedDriverIsFoundAgainWithItsDevicesAndNotifications) {
    sim.Start();
    sim.Plug();
    MakeView();
    ASSERT_EQ(zeltest::Control<CListCtrlEx>(view->m_dlgDevices, ctl_id::kDeviceList).GetItemCount(),
              1);

    for (int restart = 0; restart < 3; ++restart) {
        SCOPED_TRACE(restart);
        sim.Stop();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !theDrv.IsOpen(); }));
        EXPECT_EQ(
            zeltest::Control<CListCtrlEx>(view->m_dlgDevices, ctl_id::kDeviceList).GetItemCount(),
            0);
        EXPECT_EQ(frame.panes[1], "0 Device(s) connected.");

        sim.Start();  // the devices come back from the state file
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return theDrv.IsOpen() &&
                   zeltest::Control<CListCtrlEx>(view->m_dlgDevices, ctl_id::kDeviceList)
                           .GetItemCount() == 1;
        }));
        EXPECT_EQ(frame.panes[1], "1 Device(s) connected.");
        const int before = recorder->FullReloads();
        sim.ClearLog();
        sim.Notify(2);
        EXPECT_TRUE(ProcessEventsUntil([&] { return recorder->FullReloads() > before; }));
        EXPECT_FALSE(NotificationReads().empty());
    }
}

// The panel starts first, the driver later: its socket appearing is enough, no device
// needs to be plugged.
TEST_F(ViewDriverEventsTest, ADriverStartedAfterThePanelIsFoundWhenItsSocketAppears) {
    MakeView();
    ASSERT_FALSE(theDrv.IsOpen());
    EXPECT_EQ(view->LinkState(), DriverLinkState::Absent);
    sim.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return theDrv.IsOpen(); }));
    EXPECT_EQ(view->LinkState(), DriverLinkState::NoDevices);
    EXPECT_TRUE(view->m_notificator.IsRunning());
    EXPECT_FALSE(view->Link().ReconnectWatch().IsWatchingDriver())
        << "nothing watched while connected";
}

// A driver that stops answering costs one bounded wait: the rest of that reload fails at
// once, the pages show no driver, and the late answer brings the panel back.
TEST_F(ViewDriverEventsTest, ADriverThatStopsAnsweringIsAskedNothingMoreUntilItAnswers) {
    sim.Start();
    sim.Plug();
    MakeView();
    ASSERT_EQ(zeltest::Control<CListCtrlEx>(view->m_dlgDevices, ctl_id::kDeviceList).GetItemCount(),
              1);
    sim.ClearLog();
    sim.Delay(IOCTL_GET_DEVICE_LIST, 3000);  // the whole driver stalls on this request

    view->ReloadAllPages();
    EXPECT_TRUE(theDrv.IsUnanswered());
    EXPECT_EQ(Requests(IOCTL_GET_CHANNEL_LISTS), 0u) << "asked after the time-out";
    EXPECT_EQ(Requests(IOCTL_GET_SAMPLE_RATE_INFO), 0u) << "asked after the time-out";
    QCoreApplication::sendPostedEvents(&view->Link());
    EXPECT_EQ(zeltest::Control<CListCtrlEx>(view->m_dlgDevices, ctl_id::kDeviceList).GetItemCount(),
              0);
    EXPECT_EQ(frame.panes[1], "0 Device(s) connected.");
    EXPECT_EQ(view->LinkState(), DriverLinkState::Unanswered);
    EXPECT_TRUE(view->Link().ReconnectWatch().IsWatchingAnswer());

    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            return theDrv.IsOpen() && !theDrv.IsBroken() &&
                   zeltest::Control<CListCtrlEx>(view->m_dlgDevices, ctl_id::kDeviceList)
                           .GetItemCount() == 1;
        },
        15000));
    EXPECT_EQ(view->LinkState(), DriverLinkState::Connected);
    const int before = recorder->FullReloads();
    sim.Notify(3);
    EXPECT_TRUE(ProcessEventsUntil([&] { return recorder->FullReloads() > before; }));
}

TEST_F(ViewDriverEventsTest, PluggingAfterAStartWithoutDriverConnectsAndStartsTheNotificator) {
    MakeView();
    EXPECT_FALSE(theDrv.IsOpen());
    EXPECT_FALSE(view->m_notificator.IsRunning());

    sim.Start();
    sim.Plug();  // its entry in the interface directory is the arrival
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder->FullReloads() >= 1; }));
    EXPECT_TRUE(theDrv.IsOpen());
    EXPECT_TRUE(view->m_notificator.IsRunning());

    // The new notificator posts to the view.
    const int before = recorder->FullReloads();
    sim.Notify(3);
    EXPECT_TRUE(ProcessEventsUntil([&] { return recorder->FullReloads() > before; }));
}

TEST_F(ViewDriverEventsTest, RemovalWhenTheDriverEndsReloadsWithTheConnectionClosed) {
    sim.Start();
    sim.Plug();
    MakeView();
    ASSERT_TRUE(theDrv.IsOpen());

    sim.Stop();  // removes the device entries, and with them the device
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder->FullReloads() >= 1; }));
    EXPECT_EQ(recorder->reloads.mid(0, 5), kFullReload);
    EXPECT_FALSE(theDrv.IsOpen());
    EXPECT_EQ(view->LinkState(), DriverLinkState::Absent);
}

TEST_F(ViewDriverEventsTest, DestroyStopsTheNotificatorAndDestructionClosesTheModel) {
    sim.Start();
    MakeView();
    ASSERT_TRUE(view->m_notificator.IsRunning());

    view->OnDestroy();
    EXPECT_FALSE(view->m_notificator.IsRunning());
    sim.Notify(2);
    Settle();
    EXPECT_TRUE(recorder->reloads.isEmpty());

    recorder.reset();
    view.reset();
    EXPECT_FALSE(theDrv.IsOpen());
}

// A driver that takes the connection but answers nothing (it was stopped) is waited for
// once before the window is first shown, not once per connection: the notificator and
// everything else come after, once it answers.
TEST(ViewStartUpTest, ADriverThatDoesNotAnswerIsWaitedForOnceBeforeTheWindowShows) {
    zeltest::App();
    zeltest::FakeDriverSocket driver(ZIVU_DRIVER_NAME);
    driver.Serve(
        [](const zeltest::FakeDriverSocket::Request&, zeltest::FakeDriverSocket::Peer&, int&) {});
    FakeFrame frame;
    auto view = std::make_unique<CZEL_USB_CPLView>();
    frame.Watch(*view);
    view->OnInitialUpdate();  // what the frame does before it is shown

    // Each request was sent before its wait began; the driver reads them as they come.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !driver.Requests().empty(); }));
    EXPECT_EQ(driver.Requests().size(), 1u) << "more than one wait for a stopped driver";
    EXPECT_FALSE(view->m_notificator.IsRunning());
    EXPECT_TRUE(view->Link().ReconnectWatch().IsWatchingAnswer());
}

}  // namespace
