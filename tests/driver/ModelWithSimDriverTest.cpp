// The device model and the notificator against the substitute driver, as the panel
// uses them: what each load asks for and in which order, write-backs the driver accepts,
// and driver events from a change made on the other connection.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "driver/Drv.h"
#include "driver/RecordingTarget.h"
#include "driver/ZivuUsbNotificator.h"
#include "support/SimDriverInProcess.h"
#include "wire/RecordText.h"

namespace {

using Codes = std::vector<std::uint32_t>;

// A nonzero status the sim is told to return; the tests check that the model hands it back
// unchanged.
constexpr std::uint32_t kRefused = 31;

Codes CodesOf(const std::vector<zeltest::LogEntry>& log) {
    Codes codes;
    for (const auto& entry : log) codes.push_back(entry.code);
    return codes;
}

// Adds `times` copies of code, to build an expected log of one list request followed by one
// request per item.
void Append(Codes& codes, std::uint32_t code, std::size_t times) {
    codes.insert(codes.end(), times, code);
}

// FieldText turns the fixed-size SerialNumber field into a string, so the order of loaded devices
// can be compared by serial.
std::vector<std::string> Serials(const CDrv& drv) {
    std::vector<std::string> serials;
    for (std::size_t i = 0; i < drv.m_Devices.GetSize(); ++i)
        serials.emplace_back(FieldText(drv.m_Devices.GetAt(i)->SerialNumber));
    return serials;
}

// Three devices of different shapes, and the model's connection open.
class ModelWithSimDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // The last numbers agree with what the first test expects: 4 clock sources for Alpha, 5
        // for Gamma, and 4 input and 5 output channels in all.
        sim.Plug({"SERIAL-A", "Alpha", 2, 1, 4});
        sim.Plug({"SERIAL-B", "Beta", 1, 3, 3});
        sim.Plug({"SERIAL-C", "Gamma", 1, 1, 5});
        ASSERT_EQ(drv.Open(ZIVU_DRIVER_NAME), 0u);
        // Cleared after Open, so each expected log starts at the test's first load.
        sim.ClearLog();
    }

    zeltest::SimDriverInProcess sim;
    CDrv drv;
};

TEST_F(ModelWithSimDriver, LoadsEveryListWithOneRequestPerItemInTheDriversOrder) {
    EXPECT_EQ(drv.LoadDevices(), 0u);
    EXPECT_EQ(drv.LoadSyncModes(), 0u);
    EXPECT_EQ(drv.LoadChannels(drv.m_InputChannels, false), 0u);
    EXPECT_EQ(drv.LoadChannels(drv.m_OutputChannels, true), 0u);

    // Each load fetches its list again: two device lists and two channel lists, with one request
    // for each of the 3 devices, 4 inputs and 5 outputs in between.
    Codes expected{IOCTL_GET_DEVICE_LIST};
    Append(expected, IOCTL_GET_DEVICE_PROPERTIES, 3);
    expected.push_back(IOCTL_GET_DEVICE_LIST);
    Append(expected, IOCTL_GET_SYNC_MODE_INFO, 3);
    expected.push_back(IOCTL_GET_CHANNEL_LISTS);
    Append(expected, IOCTL_GET_CHANNEL_PROPERTIES, 4);
    expected.push_back(IOCTL_GET_CHANNEL_LISTS);
    Append(expected, IOCTL_GET_CHANNEL_PROPERTIES, 5);
    EXPECT_EQ(CodesOf(sim.Log()), expected);

    EXPECT_EQ(Serials(drv), (std::vector<std::string>{"SERIAL-A", "SERIAL-B", "SERIAL-C"}));
    ASSERT_EQ(drv.m_SyncModes.GetSize(), 3u);
    EXPECT_EQ(drv.m_SyncModes.GetAt(0)->SourceCount, 4u);
    EXPECT_EQ(drv.m_SyncModes.GetAt(2)->SourceCount, 5u);
    // Channels come device by device in ranking order.
    const std::uint32_t alpha = drv.m_SyncModes.GetAt(0)->DeviceId;
    const std::uint32_t beta = drv.m_SyncModes.GetAt(1)->DeviceId;
    ASSERT_EQ(drv.m_OutputChannels.GetSize(), 5u);
    EXPECT_EQ(drv.m_OutputChannels.GetAt(0)->DeviceId, alpha);
    EXPECT_EQ(drv.m_OutputChannels.GetAt(1)->DeviceId, beta);
    EXPECT_EQ(drv.m_InputChannels.GetSize(), 4u);
}

TEST_F(ModelWithSimDriver, AppliedRankingsAndClockSourcesAreWhatTheNextLoadShows) {
    ASSERT_EQ(drv.LoadDevices(), 0u);
    for (std::size_t i = 0; i < drv.m_Devices.GetSize(); ++i)
        drv.m_Devices.GetAt(i)->Ranking = static_cast<std::uint32_t>(2 - i);
    EXPECT_EQ(drv.ApplyDevices(), 0u);
    ASSERT_EQ(drv.LoadDevices(), 0u);
    EXPECT_EQ(Serials(drv), (std::vector<std::string>{"SERIAL-C", "SERIAL-B", "SERIAL-A"}));

    ASSERT_EQ(drv.LoadSyncModes(), 0u);
    _DEVICE_SYNC_MODE_INFO& first = *drv.m_SyncModes.GetAt(0);
    first.CurrentSource = first.Sources[3];
    EXPECT_EQ(drv.ApplySyncModes(), 0u);
    ASSERT_EQ(drv.LoadSyncModes(), 0u);
    EXPECT_EQ(drv.m_SyncModes.GetAt(0)->CurrentSource.SourceId,
              drv.m_SyncModes.GetAt(0)->Sources[3].SourceId);

    // While audio streams every device refuses; the model reports the refusal.
    sim.SetStreaming(true);
    sim.ClearLog();
    // Apply still asks each of the three devices although every one refuses, and returns the
    // refusal.
    EXPECT_EQ(drv.ApplySyncModes(), ZIVU_STATUS_STREAMING);
    EXPECT_EQ(CodesOf(sim.Log()), (Codes(3, IOCTL_SET_SYNC_MODE)));
}

TEST_F(ModelWithSimDriver, DropsTheDeviceThatFailsAndReadsNoFurtherThanTheListHolds) {
    // Only the first property request fails: SERIAL-A is dropped, B and C are kept, and the load
    // returns the refusal.
    sim.Fail(IOCTL_GET_DEVICE_PROPERTIES, kRefused, 1);
    EXPECT_EQ(drv.LoadDevices(), kRefused);
    EXPECT_EQ(Serials(drv), (std::vector<std::string>{"SERIAL-B", "SERIAL-C"}));

    // A driver that claims a thousand devices: the three real ids, then zeros.
    ASSERT_EQ(drv.LoadSyncModes(), 0u);
    // The real ids are taken from the sync records, because the device list above has lost A;
    // every slot past the third stays zero.
    _DEVICE_LIST oversized{};
    oversized.DeviceCount = 1000;
    for (std::size_t i = 0; i < drv.m_SyncModes.GetSize(); ++i)
        oversized.DeviceIds[i] = drv.m_SyncModes.GetAt(i)->DeviceId;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&oversized);
    sim.Answer(IOCTL_GET_DEVICE_LIST, {bytes, bytes + sizeof oversized}, 1);
    sim.ClearLog();
    EXPECT_EQ(drv.LoadDevices(), static_cast<std::uint32_t>(ENODEV));  // id 0 is nobody
    EXPECT_EQ(drv.m_Devices.GetSize(), 3u);
    Codes expected{IOCTL_GET_DEVICE_LIST};
    // Clamped to ZIVU_MAX_DEVICES property requests, not 1000; the requests for id 0 fail, yet the
    // three real devices are kept.
    Append(expected, IOCTL_GET_DEVICE_PROPERTIES, ZIVU_MAX_DEVICES);
    EXPECT_EQ(CodesOf(sim.Log()), expected);
}

TEST_F(ModelWithSimDriver, NotificatorPostsForAChangeMadeOnTheOtherConnection) {
    RecordingTarget target;
    CZivuUsbNotificator notificator;
    notificator.SetTarget(&target, WM_APP_DRIVER_EVENT, 0, 0);
    ASSERT_EQ(notificator.Start(ZIVU_DRIVER_NAME), 0u);

    ASSERT_EQ(drv.LoadDevices(), 0u);
    StoreName(drv.m_Devices.GetAt(1)->DeviceName, "Renamed");
    // The change goes through the model's connection, so the notificator's event shows that the
    // driver signals a change made on the other connection.
    ASSERT_EQ(drv.SetDeviceProperties(*drv.m_Devices.GetAt(1)), 0u);
    EXPECT_GE(target.WaitFor(1), 1u);

    // As the view does: read until the driver has nothing left.
    std::vector<std::int32_t> codes;
    _DRIVER_NOTIFICATION record{};
    while (notificator.GetNotification(record) == 0) codes.push_back(record.EventCode);
    ASSERT_FALSE(codes.empty());
    EXPECT_TRUE(codes[0] == 2 || codes[0] == 3) << codes[0];
    EXPECT_EQ(notificator.Stop(), 0u);
}

TEST_F(ModelWithSimDriver, NotificatorRefusedByTheDriverThenStartedAgain) {
    CZivuUsbNotificator notificator;
    sim.Fail(IOCTL_REGISTER_NOTIFICATION_EVENT, kRefused, 1);
    // A refused registration leaves the notificator neither running nor open, so the second Start
    // begins again from nothing and succeeds.
    EXPECT_EQ(notificator.Start(ZIVU_DRIVER_NAME), kRefused);
    EXPECT_FALSE(notificator.IsRunning());
    EXPECT_FALSE(notificator.IsOpen());
    EXPECT_EQ(notificator.Start(ZIVU_DRIVER_NAME), 0u);
    EXPECT_EQ(notificator.Stop(), 0u);
}

TEST_F(ModelWithSimDriver, NotificatorOutlivesTheDriverAndRunsAgainWhenItIsBack) {
    RecordingTarget target;
    CZivuUsbNotificator notificator;
    notificator.SetTarget(&target, WM_APP_DRIVER_EVENT, 0, 0);
    ASSERT_EQ(notificator.Start(ZIVU_DRIVER_NAME), 0u);
    drv.Close();
    sim.Stop();
    // With the driver gone, the thread keeps running and does not end on its own.
    EXPECT_TRUE(notificator.IsRunning());
    EXPECT_EQ(notificator.Stop(), 0u);
    // The thread may have seen the driver go and posted that before it stopped.
    const std::size_t before = target.Messages().size();

    sim.Start();
    ASSERT_EQ(notificator.Start(ZIVU_DRIVER_NAME), 0u);
    sim.Notify(3);
    // Exactly one more message arrives, so the restarted notificator is registered with the new
    // driver and posts once per notification.
    EXPECT_EQ(target.WaitFor(before + 1), before + 1);
    EXPECT_EQ(notificator.Stop(), 0u);
}

}  // namespace
