// The devices page against the substitute driver: rows, enable rules, moves and Apply,
// renames, failures of the load, and devices that go while the rename dialog is open.
#include <QKeyEvent>
#include <QLabel>
#include <map>

#include "DevicesTestBed.h"
#include "panel/DlgPgDevices.h"

using namespace pagetest;

namespace {

// Status handed to sim.Fail for refused requests. The tests only rely on it not meaning success.
constexpr std::uint32_t kRefused = 0xE0000099;

class DevicesPageTest : public PageTest {
protected:
    // A page of its own, without the view.
    CDlgPgDevices& MakePage() {
        // The connection is opened before the page exists, because CreatePage loads the device
        // list at once.
        Connect();
        page = std::make_unique<CDlgPgDevices>();
        frame.Watch(*page);
        page->CreatePage(nullptr);
        return *page;
    }

    // Maps each device name to its ranking in the driver's state. Devices with equal names would
    // overwrite each other, so the tests use distinct names.
    std::map<std::string, std::uint32_t> DriverRankings() {
        std::map<std::string, std::uint32_t> rankings;
        const nlohmann::json dump = sim.Dump();
        for (const auto& device : dump["devices"])
            rankings[device["name"].get<std::string>()] = device["ranking"].get<std::uint32_t>();
        return rankings;
    }

    // What Apply or a rename makes the driver see after its SETs: this page's reload,
    // then the input and the output channels page (k channels each).
    static void AppendReloadSequence(std::vector<std::uint32_t>& codes, std::size_t devices,
                                     std::size_t inputs, std::size_t outputs) {
        // For 3 devices with 6 inputs and 6 outputs this gives 1 + 3 + 2 × (1 + 6 + 6) = 30 codes.
        Append(codes, IOCTL_GET_DEVICE_LIST);
        Append(codes, IOCTL_GET_DEVICE_PROPERTIES, devices);
        for (std::size_t channels : {inputs, outputs}) {
            Append(codes, IOCTL_GET_CHANNEL_LISTS);
            Append(codes, IOCTL_GET_CHANNEL_PROPERTIES, channels);
            Append(codes, IOCTL_GET_DEVICE_PROPERTIES, channels);
        }
    }

    std::unique_ptr<CDlgPgDevices> page;
};

// `help` is whether the ranking help label is shown, not whether it is enabled.
struct ButtonStates {
    bool edit, up, down, help;
    // The defaulted comparison lets EXPECT_EQ compare all four flags at once.
    bool operator==(const ButtonStates&) const = default;
};

ButtonStates StatesOf(const CDlgPgDevices& page) {
    return {Control<QPushButton>(page, ctl_id::kEditDeviceName).isEnabled(),
            Control<QPushButton>(page, ctl_id::kMoveDeviceUp).isEnabled(),
            Control<QPushButton>(page, ctl_id::kMoveDeviceDown).isEnabled(),
            !Control<QLabel>(page, ctl_id::kRankingHelp).isHidden()};
}

TEST_F(DevicesPageTest, EnableRulesFollowTheSelectionAndTheStatusPaneCountsTheDevices) {
    CDlgPgDevices& devices = MakePage();
    const QString connected = QStringLiteral(" Device(s) connected.");
    EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetItemCount(), 0);
    EXPECT_EQ(StatesOf(devices), (ButtonStates{false, false, false, false}));
    // Pane 1 holds the device count, even when it is zero.
    EXPECT_EQ(frame.panes[1], QStringLiteral("0") + connected);
    EXPECT_FALSE(Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).isEnabled());

    PlugDevice("Desk Unit", "S1");
    devices.Reload();
    EXPECT_EQ(frame.panes[1], QStringLiteral("1") + connected);
    // A reload with nothing selected keeps nothing selected.
    EXPECT_EQ(StatesOf(devices), (ButtonStates{false, false, false, false}));
    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(0);
    // With a single device there is nowhere to move, so only rename is enabled and the help stays
    // hidden.
    EXPECT_EQ(StatesOf(devices), (ButtonStates{true, false, false, false}));

    PlugDevice("Stage Box", "S2");
    PlugDevice("Side Rack", "S3");
    devices.Reload();  // the selected position stays selected
    EXPECT_EQ(frame.panes[1], QStringLiteral("3") + connected);
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0),
              (QStringList{"Desk Unit", "Stage Box", "Side Rack"}));
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 1),
              (QStringList{"S1", "S2", "S3"}));
    // Expected states by row: the top row cannot move up and the bottom row cannot move down.
    // Rename and help are on for every row.
    const ButtonStates byRow[] = {
        {true, false, true, true}, {true, true, true, true}, {true, true, false, true}};
    for (int row = 0; row < 3; ++row) {
        // Row 0 is already selected from before the reload, so it is not selected again.
        if (row > 0) Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(row);
        EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetSelectedIndex(), row);
        EXPECT_EQ(StatesOf(devices), byRow[row]) << "row " << row;
    }
    EXPECT_EQ(Control<QLabel>(devices, ctl_id::kRankingHelp).text(),
              QStringLiteral("Use Up and Down buttons to change device ranking and press Apply "
                             "to store settings.\nDevice ranking defines the order of channels "
                             "shown in ASIO hosts."));

    // The list became shorter than the remembered position: nothing is selected.
    sim.Unplug("S3");
    devices.Reload();
    // Position 2 is beyond the two rows left, so the selection goes, and with it every button and
    // the help.
    EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetSelectedIndex(), -1);
    EXPECT_EQ(StatesOf(devices), (ButtonStates{false, false, false, false}));
    EXPECT_FALSE(Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).isEnabled());
}

TEST_F(DevicesPageTest, MovingSendsNothingAndApplyStoresTheRankingThenReloadsEveryList) {
    PlugDevice("A", "SA");
    PlugDevice("B", "SB");
    PlugDevice("C", "SC");
    // The whole view is built so the Apply reload can reach the channel pages.
    CDlgPgDevices& devices = MakeView().m_dlgDevices;
    // The log is cleared after the view's first load, so the checks see only what the moves and
    // Apply send.
    sim.ClearLog();

    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(2);
    Control<QPushButton>(devices, ctl_id::kMoveDeviceUp).click();
    // The selection follows the moved row.
    EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetSelectedIndex(), 1);
    EXPECT_TRUE(Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).isEnabled());
    Control<QPushButton>(devices, ctl_id::kMoveDeviceUp).click();
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0),
              (QStringList{"C", "A", "B"}));
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 1),
              (QStringList{"SC", "SA", "SB"}));
    EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetSelectedIndex(), 0);
    EXPECT_FALSE(Control<QPushButton>(devices, ctl_id::kMoveDeviceUp).isEnabled());
    // Moves only reorder the list. Nothing reaches the driver until Apply.
    EXPECT_TRUE(Requests().empty());
    // A move past the end leaves the row where it is.
    devices.MoveDevice(0, true);
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0),
              (QStringList{"C", "A", "B"}));

    Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).click();
    EXPECT_EQ(DriverRankings(),
              (std::map<std::string, std::uint32_t>{{"A", 1}, {"B", 2}, {"C", 0}}));
    std::vector<std::uint32_t> expected;
    Append(expected, IOCTL_SET_DEVICE_PROPERTIES, 3);
    // Three SETs, then a reload of the devices page and of both channels pages, with six channels
    // each way.
    AppendReloadSequence(expected, 3, 6, 6);
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0),
              (QStringList{"C", "A", "B"}));
    EXPECT_FALSE(Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).isEnabled());
    // The input channels page now lists channels in the new ranking order.
    EXPECT_EQ(Column(Control<CListCtrlEx>(view->m_dlgInputChannels, ctl_id::kChannelList), 0),
              (QStringList{"C", "C", "A", "A", "B", "B"}));
}

TEST_F(DevicesPageTest, ApplyWritesTheRecordsInArrayOrderEvenWithoutAMove) {
    PlugDevice("A", "SA");
    PlugDevice("B", "SB");
    PlugDevice("C", "SC");
    CDlgPgDevices& devices = MakePage();
    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(2);
    Control<QPushButton>(devices, ctl_id::kMoveDeviceUp).click();
    Control<QPushButton>(devices, ctl_id::kMoveDeviceUp).click();
    // The first record written is A's (array order), not C's (row order): A keeps its rank.
    sim.Fail(IOCTL_SET_DEVICE_PROPERTIES, kRefused, 1);
    Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).click();
    EXPECT_EQ(DriverRankings(),
              (std::map<std::string, std::uint32_t>{{"A", 0}, {"B", 2}, {"C", 0}}));

    sim.ClearLog();
    Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking)
        .click();  // disabled after Apply: nothing happens
    EXPECT_TRUE(Requests().empty());
    // The reload shows the driver's order after the partial write, with A, C and B ranked 0, 0 and
    // 2.
    devices.Reload();
    sim.ClearLog();
    const QStringList order = Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0);
    // Apply is forced on to show that it writes even when nothing was moved.
    Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).setEnabled(true);
    Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).click();
    std::vector<std::uint32_t> expected;
    Append(expected, IOCTL_SET_DEVICE_PROPERTIES, 3);
    Append(expected, IOCTL_GET_DEVICE_LIST);
    Append(expected, IOCTL_GET_DEVICE_PROPERTIES, 3);
    EXPECT_EQ(Requests(), expected);  // no view here: no channel pages to reload
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0), order);
    // The reloaded rows A, C, B are written back as 0, 1, 2, so C now gets rank 1.
    EXPECT_EQ(DriverRankings(),
              (std::map<std::string, std::uint32_t>{{"A", 0}, {"B", 2}, {"C", 1}}));
}

TEST_F(DevicesPageTest, AReloadAfterAMoveShowsTheDriversOrderAndKeepsApplyEnabled) {
    PlugDevice("A", "SA");
    PlugDevice("B", "SB");
    CDlgPgDevices& devices = MakePage();
    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(1);
    Control<QPushButton>(devices, ctl_id::kMoveDeviceUp).click();
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0),
              (QStringList{"B", "A"}));
    devices.Reload();
    // The reload shows the driver's order again: the move is undone in the list.
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0),
              (QStringList{"A", "B"}));
    // The position is kept, so row 0 is selected, but it now holds A.
    EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetSelectedIndex(), 0);
    // Reload leaves Apply enabled, so the pending move is still counted as unsaved.
    EXPECT_TRUE(Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).isEnabled());
}

TEST_F(DevicesPageTest, RenameStoresTheNameCutToThirtyNineBytesAndReloadsEveryList) {
    PlugDevice("Desk Unit", "S1", 1, 1);
    PlugDevice("Stage Box", "S2", 1, 2);
    sim.Mutate([](simdriver::SimState& s) { s.includeDeviceName = 1; });
    CDlgPgDevices& devices = MakeView().m_dlgDevices;
    std::string twentyUmlauts;
    // Twenty two-byte characters make 40 bytes.
    for (int i = 0; i < 20; ++i) twentyUmlauts += "\xC3\xB6";
    struct Case {
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"Main Desk", "Main Desk"},
        {std::string(45, 'm'), std::string(39, 'm')},
        {twentyUmlauts, twentyUmlauts.substr(0, 38)},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every case renames the second device, Stage Box.
        Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(1);
        sim.ClearLog();
        AnswerNameDialog(QString::fromStdString(c.typed));
        Control<QPushButton>(devices, ctl_id::kEditDeviceName).click();
        EXPECT_EQ(DriverDeviceNames(), (std::vector<std::string>{"Desk Unit", c.stored}));
        std::vector<std::uint32_t> expected{IOCTL_SET_DEVICE_PROPERTIES};
        // One SET, then the full reload: 2 devices, 1 + 1 inputs and 1 + 2 outputs.
        AppendReloadSequence(expected, 2, 2, 3);
        EXPECT_EQ(Requests(), expected);
        const QString stored = QString::fromStdString(c.stored);
        EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetItemText(1, 0), stored);
        EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetSelectedIndex(), 1);
        // The channel pages show the new name, in the device column and the display name.
        EXPECT_EQ(
            Control<CListCtrlEx>(view->m_dlgOutputChannels, ctl_id::kChannelList).GetItemText(2, 0),
            stored);
        // Output row 2 is Stage Box's second output. With the device name included, the new name
        // is joined to "Out 2" and cut to 32 characters, so a 39-byte name shows as 32 m's.
        EXPECT_EQ(
            Control<CListCtrlEx>(view->m_dlgOutputChannels, ctl_id::kChannelList).GetItemText(2, 2),
            (stored + " - Out 2").left(32));
    }

    sim.ClearLog();
    AnswerNameDialog(QStringLiteral("Never stored"), false);
    Control<QPushButton>(devices, ctl_id::kEditDeviceName).click();
    EXPECT_TRUE(Requests().empty());
    // The cancelled dialog leaves the empty name stored by the last case.
    EXPECT_EQ(DriverDeviceNames(), (std::vector<std::string>{"Desk Unit", ""}));
}

TEST_F(DevicesPageTest, DoubleClickAndEnterRenameTheSelectedDeviceOnly) {
    PlugDevice("Desk Unit", "S1");
    CDlgPgDevices& devices = MakePage();
    sim.ClearLog();
    // Double-clicking with no selection opens no dialog.
    emit Control<CListCtrlEx>(devices, ctl_id::kDeviceList)
        .DoubleClicked();  // no row selected: nothing opens
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(0);
    AnswerNameDialog(QStringLiteral("By Mouse"));
    emit Control<CListCtrlEx>(devices, ctl_id::kDeviceList).DoubleClicked();
    EXPECT_EQ(DriverDeviceNames(), (std::vector<std::string>{"By Mouse"}));

    AnswerNameDialog(QStringLiteral("By Keyboard"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return pressed on the list renames the selected device, the same as a double-click.
    QApplication::sendEvent(&Control<CListCtrlEx>(devices, ctl_id::kDeviceList), &enter);
    EXPECT_EQ(DriverDeviceNames(), (std::vector<std::string>{"By Keyboard"}));
}

TEST_F(DevicesPageTest, ALoadFailingPartWayLeavesTheListEmptyAndCountsTheRecordsKept) {
    PlugDevice("A", "SA");
    PlugDevice("B", "SB");
    PlugDevice("C", "SC");
    CDlgPgDevices& devices = MakePage();
    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(0);
    sim.Fail(IOCTL_GET_DEVICE_PROPERTIES, kRefused, 1);
    devices.Reload();
    // The refusal ends the load with two of the three records kept in the model.
    EXPECT_EQ(theDrv.m_Devices.GetSize(), 2u);
    // The list stays empty, but the status pane counts the model's two records.
    EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetItemCount(), 0);
    EXPECT_EQ(frame.panes[1], QStringLiteral("2 Device(s) connected."));
    // The selection is gone with the rows, so every button is off.
    EXPECT_EQ(StatesOf(devices), (ButtonStates{false, false, false, false}));

    // A refused device list gives a count of zero.
    sim.Fail(IOCTL_GET_DEVICE_LIST, kRefused, 1);
    devices.Reload();
    EXPECT_EQ(frame.panes[1], QStringLiteral("0 Device(s) connected."));
}

TEST_F(DevicesPageTest, ADeviceThatGoesWhileItsNeighbourIsRenamedLeavesTheRenameIntact) {
    PlugDevice("A", "SA");
    PlugDevice("B", "SB");
    CDlgPgDevices& devices = MakeView().m_dlgDevices;
    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(1);
    // While the dialog is open A goes and every page reloads: the model's records are new.
    AnswerNameDialog(QStringLiteral("Renamed B"), true, [&] {
        sim.Unplug("SA");
        view->ReloadAllPages();
    });
    Control<QPushButton>(devices, ctl_id::kEditDeviceName).click();
    // The name reaches B, the device that was chosen, rather than whatever now sits at the old
    // position.
    EXPECT_EQ(DriverDeviceNames(), (std::vector<std::string>{"Renamed B"}));
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0),
              (QStringList{"Renamed B"}));
    // B's two inputs show the new device name on the input channels page.
    EXPECT_EQ(Column(Control<CListCtrlEx>(view->m_dlgInputChannels, ctl_id::kChannelList), 0),
              (QStringList{"Renamed B", "Renamed B"}));
}

TEST_F(DevicesPageTest, ADeviceUnpluggedWhileItsRenameDialogIsOpenIsReloadedAway) {
    PlugDevice("A", "SA");
    PlugDevice("B", "SB");
    CDlgPgDevices& devices = MakeView().m_dlgDevices;
    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(1);
    AnswerNameDialog(QStringLiteral("Too late"), true, [&] {
        sim.Unplug("SB");
        view->ReloadAllPages();
    });
    sim.ClearLog();
    Control<QPushButton>(devices, ctl_id::kEditDeviceName).click();
    // The copy went to the driver, which no longer knows the device; the page reloaded.
    const auto log = sim.Log();
    const auto set = std::find_if(log.begin(), log.end(), [](const zeltest::LogEntry& e) {
        return e.code == IOCTL_SET_DEVICE_PROPERTIES;
    });
    ASSERT_NE(set, log.end());
    EXPECT_NE(set->status, 0u);
    EXPECT_EQ(DriverDeviceNames(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0), (QStringList{"A"}));
    // After the refused rename the page reloaded: one row and a count of 1.
    EXPECT_EQ(frame.panes[1], QStringLiteral("1 Device(s) connected."));
}

TEST_F(DevicesPageTest, TheViewGoingWhileTheRenameDialogIsOpenEndsTheRenameSafely) {
    PlugDevice("A", "SA");
    CDlgPgDevices& devices = MakeView().m_dlgDevices;
    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(0);
    // Quit while the dialog is open: the view and its pages go during the modal loop.
    AnswerNameDialog(QStringLiteral("Last word"), true, [&] { view.reset(); });
    Control<QPushButton>(devices, ctl_id::kEditDeviceName).click();
    // The click returned after its page was gone, without touching it.
    EXPECT_EQ(view, nullptr);
    // The view closed the connection as it went, so the name had nowhere to go.
    EXPECT_FALSE(theDrv.IsOpen());
    // Nothing was stored, since there was no connection left to send the name on.
    EXPECT_EQ(DriverDeviceNames(), (std::vector<std::string>{"A"}));
}

TEST_F(DevicesPageTest, ARowValueThatNoLongerIndexesTheModelStopsEveryOperation) {
    PlugDevice("A", "SA");
    PlugDevice("B", "SB");
    CDlgPgDevices& devices = MakePage();
    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(1);
    // Row 1's value now points past the model's two records.
    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SetItemData(1, 7);
    Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).setEnabled(true);
    sim.ClearLog();
    // Move, rename and Apply each check the row value first, so none of them acts.
    Control<QPushButton>(devices, ctl_id::kMoveDeviceUp).click();
    Control<QPushButton>(devices, ctl_id::kEditDeviceName)
        .click();  // would open a dialog; none appears
    Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).click();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Column(Control<CListCtrlEx>(devices, ctl_id::kDeviceList), 0),
              (QStringList{"A", "B"}));
    // The model record keeps its ranking, since nothing was written back.
    EXPECT_EQ(theDrv.m_Devices.GetAt(0)->Ranking, 0u);
}

TEST_F(DevicesPageTest, NamesAndSerialsWithoutTerminatorsAreReadWithinTheirFields) {
    PlugDevice("A", "SA");
    _ZEL_USB_DEVICE_PROPERTIES record;
    std::memset(&record, 'x', sizeof record);
    // The whole record, name and serial included, has no terminator anywhere.
    std::memset(record.DeviceName, 'N', sizeof record.DeviceName);
    std::memset(record.SerialNumber, 'S', sizeof record.SerialNumber);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    sim.Answer(IOCTL_GET_DEVICE_PROPERTIES, {bytes, bytes + sizeof record});
    CDlgPgDevices& devices = MakePage();
    // Each text stops at the end of its own field and does not run on into the bytes that follow.
    EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetItemText(0, 0),
              QString(40, QLatin1Char('N')));
    EXPECT_EQ(Control<CListCtrlEx>(devices, ctl_id::kDeviceList).GetItemText(0, 1),
              QString(376, QLatin1Char('S')));
}

TEST_F(DevicesPageTest, ControlsCarryTheirIdsAndDistinctAccessibleNames) {
    CDlgPgDevices& devices = MakePage();
    QStringList names;
    for (int id : {ctl_id::kDeviceList, ctl_id::kEditDeviceName, ctl_id::kMoveDeviceUp,
                   ctl_id::kMoveDeviceDown, ctl_id::kApplyDeviceRanking})
        names << Control(devices, id).accessibleName();
    EXPECT_EQ(names, (QStringList{"Devices", "Edit device name", "Move device up",
                                  "Move device down", "Apply device ranking"}));
    // The help label is plain text, so it has no accessible name of its own.
    EXPECT_TRUE(Control<QLabel>(devices, ctl_id::kRankingHelp).accessibleName().isEmpty());
}

}  // namespace
