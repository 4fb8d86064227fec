// The channels pages against the substitute driver: rows and display names, the hardware
// name of the selection, the shared include-device-name box, renames, left-out channels
// and channels that go while the rename dialog is open.
#include <QCheckBox>
#include <QLabel>

#include "DevicesTestBed.h"
#include "panel/DlgPgChannels.h"

using namespace pagetest;

namespace {

// Status handed to sim.Fail for refused requests. The tests only rely on it not meaning success.
constexpr std::uint32_t kRefused = 0xE0000099;

class ChannelsPageTest : public PageTest {
protected:
    // A page of its own, without the view.
    CDlgPgChannels& MakePage(bool outputs = false) {
        // The connection is opened before the page exists, because CreatePage loads the list
        // straight away: the tests read rows right after MakePage.
        Connect();
        page = std::make_unique<CDlgPgChannels>(outputs);
        frame.Watch(*page);
        // Builds the controls with no parent widget and fills the list from the driver.
        page->CreatePage(nullptr);
        return *page;
    }

    // Reads the names from the substitute driver's own state, not from the page, so a rename is
    // checked where it was stored. The order is device by device, then channel by channel.
    std::vector<std::string> DriverInputNames() {
        std::vector<std::string> names;
        const nlohmann::json dump = sim.Dump();
        for (const auto& device : dump["devices"])
            for (const auto& channel : device["inputs"])
                names.push_back(channel["name"].get<std::string>());
        return names;
    }

    // The requests of one channels page reload with k channels.
    static std::vector<std::uint32_t> PageReload(std::size_t channels) {
        // All channel records are fetched before any device lookup. For 2 channels this gives 1 +
        // 2 + 2 = 5 codes.
        std::vector<std::uint32_t> codes{IOCTL_GET_CHANNEL_LISTS};
        Append(codes, IOCTL_GET_CHANNEL_PROPERTIES, channels);
        Append(codes, IOCTL_GET_DEVICE_PROPERTIES, channels);
        return codes;
    }

    // Owned by the fixture so the page stays alive for the whole test body.
    std::unique_ptr<CDlgPgChannels> page;
};

// Columns are device, channel and display name. Rows follow the driver's order: both Desk Unit
// inputs, then the second device's one input.
TEST_F(ChannelsPageTest, RowsShowDeviceChannelAndDisplayNamesInTheDriversOrder) {
    PlugDevice("Desk Unit", "S1", 2, 1);
    PlugDevice(std::string(30, 'D'), "S2", 1, 0);
    CDlgPgChannels& inputs = MakePage();
    EXPECT_EQ(Column(Control<CListCtrlEx>(inputs, ctl_id::kChannelList), 0),
              (QStringList{"Desk Unit", "Desk Unit", QString(30, QLatin1Char('D'))}));
    EXPECT_EQ(Column(Control<CListCtrlEx>(inputs, ctl_id::kChannelList), 1),
              (QStringList{"In 1", "In 2", "In 1"}));
    EXPECT_EQ(Column(Control<CListCtrlEx>(inputs, ctl_id::kChannelList), 2),
              (QStringList{"In 1", "In 2", "In 1"}));
    EXPECT_FALSE(Control<QCheckBox>(inputs, ctl_id::kIncludeDeviceName).isChecked());

    // No request happens here: the display column is rebuilt from the loaded records. The thirty-D
    // row is cut to 32 characters, which ends in " -".
    inputs.SetIncludeDeviceName(true);
    EXPECT_EQ(Column(Control<CListCtrlEx>(inputs, ctl_id::kChannelList), 2),
              (QStringList{"Desk Unit - In 1", "Desk Unit - In 2",
                           QString(30, QLatin1Char('D')) + " -"}));

    // A second page on the stack, built on the connection MakePage already opened. It lists only
    // the single output.
    CDlgPgChannels outputs(true);
    outputs.CreatePage(nullptr);
    EXPECT_EQ(Column(Control<CListCtrlEx>(outputs, ctl_id::kChannelList), 1),
              (QStringList{"Out 1"}));
}

TEST_F(ChannelsPageTest, TheSelectionShowsItsHardwareNameAndEnablesRenaming) {
    PlugDevice("Desk Unit", "S1", 2, 0);
    CDlgPgChannels& inputs = MakePage();
    auto controls = [&] {
        return std::vector<bool>{Control<QPushButton>(inputs, ctl_id::kEditChannelName).isEnabled(),
                                 Control<QLineEdit>(inputs, ctl_id::kHardwareName).isEnabled(),
                                 Control<QLabel>(inputs, ctl_id::kHardwareNameLabel).isEnabled()};
    };
    // With nothing selected, the rename button, the hardware name and its label are all disabled,
    // and the field is empty.
    EXPECT_EQ(controls(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Control<QLineEdit>(inputs, ctl_id::kHardwareName).text(), QString());

    Control<CListCtrlEx>(inputs, ctl_id::kChannelList).SelectRow(1);
    EXPECT_EQ(controls(), (std::vector<bool>{true, true, true}));
    // The hardware name comes from the selected channel's record and starts with a space.
    EXPECT_EQ(Control<QLineEdit>(inputs, ctl_id::kHardwareName).text(),
              QStringLiteral(" Line In 2"));
    EXPECT_TRUE(Control<QLineEdit>(inputs, ctl_id::kHardwareName).isReadOnly());

    // After a reload the same position is selected, or none when the list got shorter.
    inputs.Reload();
    // Reload keeps the selection by position: row 1 is still there, so it stays selected.
    EXPECT_EQ(Control<CListCtrlEx>(inputs, ctl_id::kChannelList).GetSelectedIndex(), 1);
    sim.Mutate([](simdriver::SimState& s) { s.devices[0].inputs.pop_back(); });
    inputs.Reload();
    // With the last input removed only row 0 remains, so position 1 is dropped. The controls go
    // back to their unselected state.
    EXPECT_EQ(Control<CListCtrlEx>(inputs, ctl_id::kChannelList).GetSelectedIndex(), -1);
    EXPECT_EQ(controls(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Control<QLineEdit>(inputs, ctl_id::kHardwareName).text(), QString());
}

TEST_F(ChannelsPageTest, TheIncludeBoxIsReadByEachPageAndClickingItSetsBothPagesWithoutReload) {
    PlugDevice("Desk Unit", "S1", 1, 1);
    // The driver holds the setting on, so each page reads it as ticked when the view loads.
    sim.Mutate([](simdriver::SimState& s) { s.includeDeviceName = 1; });
    CZEL_USB_CPLView& panel = MakeView();
    CDlgPgChannels* pages[] = {&panel.m_dlgInputChannels, &panel.m_dlgOutputChannels};
    for (CDlgPgChannels* p : pages)
        EXPECT_TRUE(Control<QCheckBox>(*p, ctl_id::kIncludeDeviceName).isChecked());
    EXPECT_EQ(Control<CListCtrlEx>(*pages[1], ctl_id::kChannelList).GetItemText(0, 2),
              QStringLiteral("Desk Unit - Out 1"));

    // Clearing the log here means Requests() shows only what the click sends.
    sim.ClearLog();
    Control<QCheckBox>(*pages[0], ctl_id::kIncludeDeviceName).click();
    // Exactly one SET and no GETs: the box's change does not reload either page.
    EXPECT_EQ(Requests(), (std::vector<std::uint32_t>{IOCTL_SET_INCLUDE_DEVICE_NAME}));
    EXPECT_EQ(sim.Dump()["include_device_name"], 0);
    // The model's cached copy is updated along with the driver's value.
    EXPECT_EQ(theDrv.m_IncludeDeviceName, 0u);
    // Both pages follow the click on either page, and their display names are recomputed at once.
    for (CDlgPgChannels* p : pages) {
        EXPECT_FALSE(Control<QCheckBox>(*p, ctl_id::kIncludeDeviceName).isChecked());
        EXPECT_FALSE(p->IncludeDeviceName());
    }
    EXPECT_EQ(Control<CListCtrlEx>(*pages[0], ctl_id::kChannelList).GetItemText(0, 2),
              QStringLiteral("In 1"));
    EXPECT_EQ(Control<CListCtrlEx>(*pages[1], ctl_id::kChannelList).GetItemText(0, 2),
              QStringLiteral("Out 1"));

    // Clicking the other page's box turns it back on for both pages.
    Control<QCheckBox>(*pages[1], ctl_id::kIncludeDeviceName).click();
    EXPECT_EQ(sim.Dump()["include_device_name"], 1);
    EXPECT_TRUE(Control<QCheckBox>(*pages[0], ctl_id::kIncludeDeviceName).isChecked());
    EXPECT_EQ(Control<CListCtrlEx>(*pages[0], ctl_id::kChannelList).GetItemText(0, 2),
              QStringLiteral("Desk Unit - In 1"));
}

TEST_F(ChannelsPageTest, AFailedReadOfTheSettingLeavesTheBoxUnticked) {
    sim.Mutate([](simdriver::SimState& s) { s.includeDeviceName = 1; });
    // Only the read of the setting is refused. The page then shows the box unticked, even though
    // the driver holds 1.
    sim.Fail(IOCTL_GET_INCLUDE_DEVICE_NAME, kRefused, 1);
    EXPECT_FALSE(Control<QCheckBox>(MakePage(), ctl_id::kIncludeDeviceName).isChecked());
}

TEST_F(ChannelsPageTest, AChannelWhoseDeviceCannotBeReadIsLeftOutAndLaterRowsMoveUp) {
    PlugDevice("Desk Unit", "S1", 2, 0);
    PlugDevice("Stage Box", "S2", 2, 0);
    sim.Mutate([](simdriver::SimState& s) {
        // Distinct names per channel make it visible which rows survive and how they move up.
        s.devices[0].inputs[0].name = "Kick";
        s.devices[0].inputs[1].name = "Snare";
        s.devices[1].inputs[0].name = "Bass";
        s.devices[1].inputs[1].name = "Keys";
    });
    CDlgPgChannels& inputs = MakePage();
    // The second channel's device lookup fails: the first is answered with the bytes the
    // driver gives for it, and the one after it is refused.
    _ZEL_USB_DEVICE_PROPERTIES first{};
    ASSERT_EQ(theDrv.GetDeviceProperties(theDrv.m_InputChannels.GetAt(0)->DeviceId, first), 0u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&first);
    // The queued reply holds the first device's own bytes, so the first lookup still gives Desk
    // Unit. The refusal queued next hits the lookup for Snare.
    sim.Answer(IOCTL_GET_DEVICE_PROPERTIES, std::vector<std::uint8_t>(bytes, bytes + sizeof first));
    sim.Fail(IOCTL_GET_DEVICE_PROPERTIES, kRefused, 1);
    inputs.Reload();
    EXPECT_EQ(Column(Control<CListCtrlEx>(inputs, ctl_id::kChannelList), 0),
              (QStringList{"Desk Unit", "Stage Box", "Stage Box"}));
    EXPECT_EQ(Column(Control<CListCtrlEx>(inputs, ctl_id::kChannelList), 1),
              (QStringList{"Kick", "Bass", "Keys"}));
    EXPECT_EQ(Column(Control<CListCtrlEx>(inputs, ctl_id::kChannelList), 2),
              (QStringList{"Kick", "Bass", "Keys"}));
    std::vector<int> values;
    for (int row = 0; row < Control<CListCtrlEx>(inputs, ctl_id::kChannelList).GetItemCount();
         ++row)
        values.push_back(Control<CListCtrlEx>(inputs, ctl_id::kChannelList).GetItemData(row));
    // Row values keep the model's indices, so after the gap rows 1 and 2 still point at records 2
    // and 3.
    EXPECT_EQ(values, (std::vector<int>{0, 2, 3}));
    Control<CListCtrlEx>(inputs, ctl_id::kChannelList).SelectRow(1);
    // Row 1 is Bass, so its hardware name is that of the Stage Box's first input.
    EXPECT_EQ(Control<QLineEdit>(inputs, ctl_id::kHardwareName).text(),
              QStringLiteral(" Line In 1"));

    // A failed channel load leaves the list empty though the model kept some records.
    sim.Fail(IOCTL_GET_CHANNEL_PROPERTIES, kRefused, 1);
    inputs.Reload();
    // The model keeps records from the failed load, yet the page shows none of them.
    EXPECT_EQ(theDrv.m_InputChannels.GetSize(), 3u);
    EXPECT_EQ(Control<CListCtrlEx>(inputs, ctl_id::kChannelList).GetItemCount(), 0);
}

TEST_F(ChannelsPageTest, RenameSendsTheCopyAndReloadsThisPageOnly) {
    PlugDevice("Desk Unit", "S1", 2, 1);
    CZEL_USB_CPLView& panel = MakeView();
    CDlgPgChannels& inputs = panel.m_dlgInputChannels;
    std::string twentyEuros;
    // Twenty three-byte characters make 60 bytes.
    for (int i = 0; i < 20; ++i) twentyEuros += "\xE2\x82\xAC";
    struct Case {
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"Vocals", "Vocals"},
        {std::string(50, 'c'), std::string(39, 'c')},
        // Thirteen three-byte characters fill 39 bytes exactly; the fourteenth goes.
        {twentyEuros, twentyEuros.substr(0, 39)},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Labels failures with the typed name, since all cases share one test.
        SCOPED_TRACE(c.typed);
        // Row 1 is selected again before each case, so every case renames the second input.
        Control<CListCtrlEx>(inputs, ctl_id::kChannelList).SelectRow(1);
        sim.ClearLog();
        // Queues the text that the next rename dialog will return as accepted.
        AnswerNameDialog(QString::fromStdString(c.typed));
        Control<QPushButton>(inputs, ctl_id::kEditChannelName).click();
        EXPECT_EQ(DriverInputNames(), (std::vector<std::string>{"In 1", c.stored}));
        std::vector<std::uint32_t> expected{IOCTL_SET_CHANNEL_PROPERTIES};
        // After the SET, only this page reloads (2 channels, five GETs). The other channels page
        // and the devices page send nothing.
        for (std::uint32_t code : PageReload(2)) expected.push_back(code);
        EXPECT_EQ(Requests(), expected);
        EXPECT_EQ(Control<CListCtrlEx>(inputs, ctl_id::kChannelList).GetItemText(1, 1),
                  QString::fromStdString(c.stored));
        // The renamed row stays selected after the reload.
        EXPECT_EQ(Control<CListCtrlEx>(inputs, ctl_id::kChannelList).GetSelectedIndex(), 1);
    }

    sim.ClearLog();
    // A cancelled dialog sends no request at all.
    AnswerNameDialog(QStringLiteral("Never stored"), false);
    Control<QPushButton>(inputs, ctl_id::kEditChannelName).click();
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ChannelsPageTest, AChannelThatGoesWhileItsRenameDialogIsOpenIsReloadedAway) {
    PlugDevice("Desk Unit", "S1", 1, 0);
    PlugDevice("Stage Box", "S2", 1, 0);
    CZEL_USB_CPLView& panel = MakeView();
    CDlgPgChannels& inputs = panel.m_dlgInputChannels;
    Control<CListCtrlEx>(inputs, ctl_id::kChannelList).SelectRow(1);
    // The callback runs while the dialog is open: the second device goes, and every page reloads
    // before the rename goes on.
    AnswerNameDialog(QStringLiteral("Too late"), true, [&] {
        sim.Unplug("S2");
        panel.ReloadAllPages();
    });
    Control<QPushButton>(inputs, ctl_id::kEditChannelName).click();
    // The typed name lands on no other channel: the remaining input keeps "In 1".
    EXPECT_EQ(DriverInputNames(), (std::vector<std::string>{"In 1"}));
    EXPECT_EQ(Column(Control<CListCtrlEx>(inputs, ctl_id::kChannelList), 0),
              (QStringList{"Desk Unit"}));

    // The survivor, renamed while the other device goes, keeps its new name.
    PlugDevice("Stage Box", "S2", 1, 0);
    panel.ReloadAllPages();
    Control<CListCtrlEx>(inputs, ctl_id::kChannelList).SelectRow(0);
    AnswerNameDialog(QStringLiteral("Talkback"), true, [&] {
        sim.Unplug("S2");
        panel.ReloadAllPages();
    });
    Control<QPushButton>(inputs, ctl_id::kEditChannelName).click();
    // Renaming row 0 while row 1 vanishes still reaches the chosen channel.
    EXPECT_EQ(DriverInputNames(), (std::vector<std::string>{"Talkback"}));
    EXPECT_EQ(Column(Control<CListCtrlEx>(inputs, ctl_id::kChannelList), 1),
              (QStringList{"Talkback"}));
}

TEST_F(ChannelsPageTest, UnterminatedNamesAndBrokenRowValuesAreHandledWithinBounds) {
    PlugDevice("Desk Unit", "S1", 1, 0);
    _ZEL_USB_CHANNEL_PROPERTIES record;
    // Filling the whole record with 'x' leaves the name fields without a terminator.
    std::memset(&record, 'x', sizeof record);
    const nlohmann::json dump = sim.Dump();
    // Only the device id is real, so the channel's device lookup succeeds and the row is shown.
    record.DeviceId = dump["devices"][0]["id"].get<std::uint32_t>();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    sim.Answer(IOCTL_GET_CHANNEL_PROPERTIES, {bytes, bytes + sizeof record});
    CDlgPgChannels& inputs = MakePage();
    EXPECT_EQ(Control<CListCtrlEx>(inputs, ctl_id::kChannelList).GetItemText(0, 1),
              QString(40, QLatin1Char('x')));
    EXPECT_EQ(Control<CListCtrlEx>(inputs, ctl_id::kChannelList).GetItemText(0, 2),
              QString(32, QLatin1Char('x')));
    Control<CListCtrlEx>(inputs, ctl_id::kChannelList).SelectRow(0);
    EXPECT_EQ(Control<QLineEdit>(inputs, ctl_id::kHardwareName).text(),
              QStringLiteral(" ") + QString(40, QLatin1Char('x')));

    // A row value past the model's single record makes rename a no-op: no dialog and no request.
    Control<CListCtrlEx>(inputs, ctl_id::kChannelList).SetItemData(0, 5);
    sim.ClearLog();
    Control<QPushButton>(inputs, ctl_id::kEditChannelName)
        .click();  // would open a dialog; none appears
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ChannelsPageTest, SixtyFourDevicesWithTwoHundredFiftySixChannelsEachWay) {
    // 64 devices with four inputs and four outputs each make 64 × 4 = 256 rows per channels page.
    for (int i = 0; i < 64; ++i)
        PlugDevice("Unit " + std::to_string(i), "S" + std::to_string(i), 4, 4);
    CZEL_USB_CPLView& panel = MakeView();
    EXPECT_EQ(Control<CListCtrlEx>(panel.m_dlgDevices, ctl_id::kDeviceList).GetItemCount(), 64);
    // The devices page writes its count to status pane 1.
    EXPECT_EQ(frame.panes[1], QStringLiteral("64 Device(s) connected."));
    for (CDlgPgChannels* p : {&panel.m_dlgInputChannels, &panel.m_dlgOutputChannels}) {
        EXPECT_EQ(Control<CListCtrlEx>(*p, ctl_id::kChannelList).GetItemCount(), 256);
        EXPECT_EQ(Control<CListCtrlEx>(*p, ctl_id::kChannelList).GetItemText(255, 0),
                  QStringLiteral("Unit 63"));
        // The last row's value is its model index, 255, and it belongs to the last device plugged.
        EXPECT_EQ(Control<CListCtrlEx>(*p, ctl_id::kChannelList).GetItemData(255), 255);
    }
}

TEST_F(ChannelsPageTest, ControlsCarryTheirIdsAndDistinctAccessibleNames) {
    CZEL_USB_CPLView& panel = MakeView();
    for (CDlgPgChannels* p : {&panel.m_dlgInputChannels, &panel.m_dlgOutputChannels}) {
        QStringList names;
        for (int id : {ctl_id::kChannelList, ctl_id::kIncludeDeviceName, ctl_id::kEditChannelName})
            names << Control(*p, id).accessibleName();
        // The list's accessible name depends on which way the page faces. The other names are the
        // same on both pages.
        const QString list = p->IsOutputs() ? "Output channels" : "Input channels";
        EXPECT_EQ(names, (QStringList{list, "Include device name in ASIO display names",
                                      "Edit channel name"}));
        // The hardware name is a value; its label names it.
        QWidget& value = Control(*p, ctl_id::kHardwareName);
        EXPECT_TRUE(value.accessibleName().isEmpty());
        // The label is the buddy of the read-only field, so assistive tools take the field's name
        // from the label.
        EXPECT_EQ(Control<QLabel>(*p, ctl_id::kHardwareNameLabel).buddy(), &value);
    }
}

}  // namespace
