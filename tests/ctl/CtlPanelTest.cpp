// A panel running beside zel-usb-ctl sees its changes: the driver notifies the panel's
// connection, and the view reloads its pages from the driver.
#include <gtest/gtest.h>

#include "ctl/CtlRunner.h"
#include "driver/Drv.h"
#include "panel/ControlIds.h"
#include "panel/ListCtrlEx.h"
#include "panel/ViewTestSupport.h"
#include "support/QtTestApp.h"
#include "support/SimDriverInProcess.h"

using namespace viewtest;

namespace {

TEST(CtlPanelTest, ThePanelShowsWhatZelUsbCtlChanged) {
    zeltest::App();
    zeltest::SimDriverInProcess sim;  // first, so the view finds its run directory
    sim.Plug({"A1", "Desk", 2, 2, 3});
    FakeFrame frame;
    CZEL_USB_CPLView view;
    frame.Watch(view);
    view.OnInitialUpdate();
    view.BuildRemainingPages();  // what its first paint would do
    ASSERT_TRUE(view.m_notificator.IsRunning());
    CListCtrlEx& inputs =
        zeltest::Control<CListCtrlEx>(view.m_dlgInputChannels, ctl_id::kChannelList);
    ASSERT_EQ(inputs.GetItemText(1, 1), "In 2");

    // Each change goes over zel-usb-ctl's own connection; only the driver's notification
    // tells the panel.
    ASSERT_EQ(ctltest::RunCtl({"set", "channel-name", "--input", "A1", "1", "Vox"}).exitCode, 0);
    EXPECT_TRUE(ProcessEventsUntil([&] { return inputs.GetItemText(1, 1) == "Vox"; }, 20000));

    ASSERT_EQ(ctltest::RunCtl({"set", "device-name", "A1", "Stage Box"}).exitCode, 0);
    EXPECT_TRUE(ProcessEventsUntil([&] { return inputs.GetItemText(1, 0) == "Stage Box"; }, 20000));

    ASSERT_EQ(ctltest::RunCtl({"set", "rate", "96000"}).exitCode, 0);
    EXPECT_TRUE(
        ProcessEventsUntil([&] { return theDrv.m_SampleRateInfo.CurrentRate == 96000u; }, 20000));
}

}  // namespace
