// The view from the keyboard alone: the Tab order of every page, moves that keep the
// focus, Enter on a focused button, the left button only opening a rename, the rename
// dialog's owner; what screen readers are told; and the sample counts after a rate change.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QSlider>
#include <QTest>

#include "DevicesTestBed.h"
#include "panel/BufferDepth.h"

using namespace pagetest;

namespace {

class KeyboardTest : public PageTest {
protected:
    // The window of the fixture needs the application first.
    static void SetUpTestSuite() { zeltest::App(); }

    // The view, shown in a window of its own that holds the keyboard.
    CZEL_USB_CPLView& ShowView() {
        CZEL_USB_CPLView& v = MakeView();
        window.setCentralWidget(&v);
        window.show();
        QApplication::setActiveWindow(&window);
        return v;
    }
    void TearDown() override {
        // The window must not delete the view that the fixture owns.
        if (view && window.centralWidget() == view.get()) {
            window.takeCentralWidget();
            view->setParent(nullptr);
        }
        PageTest::TearDown();
    }

    static void Press(int key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key));
    }

    static QString FocusName() {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

    QMainWindow window;
};

// The controls Tab visits, in order, from the tree round to the tree: every visible
// control that takes the focus by Tab, enabled or not.
QStringList TabCycle(CZEL_USB_CPLView& view) {
    QStringList cycle;
    QWidget* widget = &view.m_tree;
    do {
        if (view.isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isVisibleTo(&view))
            cycle << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != &view.m_tree && cycle.size() < 50);
    return cycle;
}

TEST_F(KeyboardTest, TabFollowsTheTemplatesOnEveryPage) {
    Connect();
    PlugDevice("Desk Unit", "S1");
    CZEL_USB_CPLView& v = ShowView();
    const struct {
        QTreeWidgetItem* entry;
        QStringList cycle;
    } cases[] = {
        {v.m_hItemDevices, ObjectNames({ctl_id::kPageTree, ctl_id::kDeviceList,
                                        ctl_id::kEditDeviceName, ctl_id::kMoveDeviceUp,
                                        ctl_id::kMoveDeviceDown, ctl_id::kApplyDeviceRanking})},
        {v.m_hItemInputs,
         ObjectNames({ctl_id::kPageTree, ctl_id::kChannelList, ctl_id::kIncludeDeviceName,
                      ctl_id::kEditChannelName, ctl_id::kHardwareName})},
        {v.m_hItemOutputs,
         ObjectNames({ctl_id::kPageTree, ctl_id::kChannelList, ctl_id::kIncludeDeviceName,
                      ctl_id::kEditChannelName, ctl_id::kHardwareName})},
        // The mode's Automatic radio and Apply and the clock-master group stay hidden.
        {v.m_hItemSync,
         ObjectNames({ctl_id::kPageTree, ctl_id::kManualMode, ctl_id::kSampleRate,
                      ctl_id::kApplySampleRate, ctl_id::kClockSource, ctl_id::kApplyClockSource})},
        {v.m_hItemSettings,
         ObjectNames({ctl_id::kPageTree, ctl_id::kStreamSlider, ctl_id::kApplyStreamDepth,
                      ctl_id::kAsioSlider, ctl_id::kApplyAsioDepth, ctl_id::kWdmSlider,
                      ctl_id::kApplyWdmDepth})},
    };
    for (const auto& c : cases) {
        v.m_tree.setCurrentItem(c.entry);
        EXPECT_EQ(TabCycle(v), c.cycle) << c.entry->text(0).toStdString();
    }

    // And the real keys, through the devices page's enabled controls.
    v.m_tree.setCurrentItem(v.m_hItemDevices);
    Control<CListCtrlEx>(v.m_dlgDevices, ctl_id::kDeviceList).SelectRow(0);
    v.m_tree.setFocus();
    QStringList visited;
    for (int i = 0; i < 3; ++i) {
        Press(Qt::Key_Tab);
        visited << FocusName();
    }
    EXPECT_EQ(visited,
              ObjectNames({ctl_id::kDeviceList, ctl_id::kEditDeviceName, ctl_id::kPageTree}));
}

TEST_F(KeyboardTest, UpAndDownFromTheKeyboardKeepTheRowSelectedAndTheFocus) {
    Connect();
    for (const char* serial : {"S1", "S2", "S3", "S4"}) PlugDevice(serial, serial);
    CZEL_USB_CPLView& v = ShowView();
    CDlgPgDevices& page = v.m_dlgDevices;
    Control<CListCtrlEx>(page, ctl_id::kDeviceList).SelectRow(3);
    Control<QPushButton>(page, ctl_id::kMoveDeviceUp).setFocus();

    Press(Qt::Key_Space);
    Press(Qt::Key_Space);
    EXPECT_EQ(Column(Control<CListCtrlEx>(page, ctl_id::kDeviceList), 0),
              (QStringList{"S1", "S4", "S2", "S3"}));
    EXPECT_EQ(Control<CListCtrlEx>(page, ctl_id::kDeviceList).GetSelectedIndex(), 1);
    EXPECT_EQ(FocusName(), ctl_id::ObjectName(ctl_id::kMoveDeviceUp))
        << "Up must keep the focus while the row can go further";

    Control<QPushButton>(page, ctl_id::kMoveDeviceDown).setFocus();
    Press(Qt::Key_Space);
    EXPECT_EQ(Column(Control<CListCtrlEx>(page, ctl_id::kDeviceList), 0),
              (QStringList{"S1", "S2", "S4", "S3"}));
    EXPECT_EQ(FocusName(), ctl_id::ObjectName(ctl_id::kMoveDeviceDown));

    // At the top Up goes off; only then does the focus move on, to its neighbour Down.
    Control<QPushButton>(page, ctl_id::kMoveDeviceUp).setFocus();
    Press(Qt::Key_Space);
    Press(Qt::Key_Space);
    EXPECT_EQ(Column(Control<CListCtrlEx>(page, ctl_id::kDeviceList), 0),
              (QStringList{"S4", "S1", "S2", "S3"}));
    EXPECT_FALSE(Control<QPushButton>(page, ctl_id::kMoveDeviceUp).isEnabled());
    EXPECT_EQ(FocusName(), ctl_id::ObjectName(ctl_id::kMoveDeviceDown));

    // With two devices the first move already turns Up off and Down on, and turns Apply on:
    // the focus goes to Down, then Tab reaches Apply.
    sim.Unplug(sim.Dump()["devices"][2]["serial"].get<std::string>());
    sim.Unplug(sim.Dump()["devices"][2]["serial"].get<std::string>());
    page.Reload();
    Control<CListCtrlEx>(page, ctl_id::kDeviceList).SelectRow(1);
    Control<QPushButton>(page, ctl_id::kMoveDeviceUp).setFocus();
    Press(Qt::Key_Space);
    EXPECT_EQ(FocusName(), ctl_id::ObjectName(ctl_id::kMoveDeviceDown));
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), ctl_id::ObjectName(ctl_id::kApplyDeviceRanking));
}

TEST_F(KeyboardTest, EnterOnAFocusedButtonClicksIt) {
    Connect();
    for (const char* serial : {"S1", "S2"}) PlugDevice(serial, serial);
    CZEL_USB_CPLView& v = ShowView();
    CDlgPgDevices& devices = v.m_dlgDevices;
    Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(1);
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        Control<QPushButton>(devices, ctl_id::kMoveDeviceUp).setFocus();
        sim.ClearLog();
        Press(key);  // moves: nothing is sent yet
        EXPECT_TRUE(Requests().empty());
        ASSERT_TRUE(Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).isEnabled());
        Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).setFocus();
        Press(key);
        EXPECT_EQ(DriverDeviceNames(),
                  (std::vector<std::string>{key == Qt::Key_Return ? "S2" : "S1",
                                            key == Qt::Key_Return ? "S1" : "S2"}));
        EXPECT_FALSE(Control<QPushButton>(devices, ctl_id::kApplyDeviceRanking).isEnabled());
        Control<CListCtrlEx>(devices, ctl_id::kDeviceList).SelectRow(1);
    }

    // A rate chosen and applied with the keys alone.
    v.m_tree.setCurrentItem(v.m_hItemSync);
    auto* rates = &Control<QComboBox>(v.m_dlgSync, ctl_id::kSampleRate);
    auto* apply = &Control<QPushButton>(v.m_dlgSync, ctl_id::kApplySampleRate);
    rates->setFocus();
    Press(Qt::Key_Down);
    apply->setFocus();
    Press(Qt::Key_Return);
    EXPECT_EQ(sim.Dump()["rate"], 88200) << sim.Dump().dump(1);
    EXPECT_FALSE(apply->isEnabled());
}

TEST_F(KeyboardTest, OnlyALeftDoubleClickOpensARow) {
    Connect();
    PlugDevice("Desk Unit", "S1");
    CZEL_USB_CPLView& v = ShowView();
    for (CListCtrlEx* list : {&Control<CListCtrlEx>(v.m_dlgDevices, ctl_id::kDeviceList),
                              &Control<CListCtrlEx>(v.m_dlgInputChannels, ctl_id::kChannelList)}) {
        // Counted instead of opening the rename dialog.
        QObject::disconnect(list, &CListCtrlEx::DoubleClicked, nullptr, nullptr);
        int opened = 0;
        QObject::connect(list, &CListCtrlEx::DoubleClicked, list, [&] { ++opened; });
        for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton})
            QTest::mouseDClick(list->viewport(), button, {}, QPoint(5, 5));
        EXPECT_EQ(opened, 1);
        QObject::disconnect(list, &CListCtrlEx::DoubleClicked, list, nullptr);
    }
}

TEST_F(KeyboardTest, TheRenameDialogBelongsToTheMainWindow) {
    Connect();
    PlugDevice("Desk Unit", "S1");
    CZEL_USB_CPLView& v = ShowView();
    Control<CListCtrlEx>(v.m_dlgDevices, ctl_id::kDeviceList).SelectRow(0);
    QWidget* owner = nullptr;
    zeltest::AnswerNextModal([&](QWidget* dialog) {
        owner = dialog->parentWidget();
        Control<QPushButton>(*dialog, ctl_id::kCancel).click();
    });
    v.m_dlgDevices.EditDeviceName(0);
    EXPECT_EQ(owner, &window);
}

TEST_F(KeyboardTest, ScreenReadersHearNamesAndPlainNotes) {
    Connect();
    PlugDevice("Desk Unit", "S1");
    CZEL_USB_CPLView& v = ShowView();
    const auto text = [](QObject* object, QAccessible::Text which) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        return iface ? iface->text(which) : QString();
    };
    // The combos keep Qt's own interface: the choice as their value, their list of items
    // as a child, labelled by the group that says what they choose.
    for (auto [id, group] : {std::pair{ctl_id::kSampleRate, "Sampling Rate"},
                             std::pair{ctl_id::kClockSource, "Clock Source"}}) {
        SCOPED_TRACE(ctl_id::Name(id));
        auto* combo = &Control<QComboBox>(v.m_dlgSync, id);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Value), combo->currentText());
        ASSERT_EQ(iface->childCount(), 1);
        EXPECT_EQ(iface->child(0)->childCount(), combo->count());
        QStringList labels;
        for (const auto& relation : iface->relations(QAccessible::Label))
            labels << relation.first->text(QAccessible::Name).remove('&');
        EXPECT_TRUE(labels.contains(group)) << labels.join(", ").toStdString();
    }
    // The depth sliders speak and take milliseconds; a value set this way is the user's.
    auto* stream = &Control<QSlider>(v.m_dlgSettings, ctl_id::kStreamSlider);
    QAccessibleValueInterface* depth =
        QAccessible::queryAccessibleInterface(stream)->valueInterface();
    ASSERT_NE(depth, nullptr);
    EXPECT_DOUBLE_EQ(depth->currentValue().toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(depth->minimumValue().toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(depth->maximumValue().toDouble(), 8.0);
    EXPECT_EQ(text(stream, QAccessible::Value), "2.0 ms");
    depth->setCurrentValue(3.25);
    EXPECT_DOUBLE_EQ(depth->currentValue().toDouble(), 3.25);
    EXPECT_TRUE(Enabled(v.m_dlgSettings, ctl_id::kApplyStreamDepth));
    // The note on the ASIO controls as plain text.
    for (int id : {ctl_id::kApplyAsioDepth, ctl_id::kAsioSlider, ctl_id::kAsioDepthLabel,
                   ctl_id::kAsioCaption}) {
        const QString description = text(&Control(v.m_dlgSettings, id), QAccessible::Description);
        EXPECT_TRUE(description.startsWith("Note: Some applications")) << ctl_id::Name(id);
        EXPECT_FALSE(description.contains('<')) << ctl_id::Name(id);
    }
    // The tree's column is named; the empty drop-out count is labelled by its caption.
    EXPECT_NE(v.m_tree.headerItem()->text(0), "1");
    EXPECT_FALSE(v.m_tree.headerItem()->text(0).isEmpty());
    QAccessibleInterface* count = QAccessible::queryAccessibleInterface(
        &Control<QLabel>(v.m_dlgSettings, ctl_id::kDropOutCount));
    const auto labels = count->relations(QAccessible::Label);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first().first->text(QAccessible::Name), "Drop outs detected:");
    // No unnamed decoration among the view's own children.
    for (QWidget* child : v.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(child == &v.m_tree || qobject_cast<CDialogPage*>(child))
            << child->metaObject()->className();
}

TEST_F(KeyboardTest, SampleCountsFollowARateChangedElsewhere) {
    Connect();
    PlugDevice("Desk Unit", "S1");
    CZEL_USB_CPLView& v = ShowView();
    v.m_tree.setCurrentItem(v.m_hItemSettings);
    auto* asio = &Control<QLabel>(v.m_dlgSettings, ctl_id::kAsioDepthLabel);
    const auto samplesAt = [&](std::uint32_t rate) {
        const nlohmann::json buffer = sim.Dump()["asio_buffer"];
        return DepthToSamples(buffer["current_us"].get<std::uint32_t>(),
                              buffer["sample_granularity"].get<std::uint32_t>(), rate);
    };
    EXPECT_TRUE(asio->text().contains(QString::number(samplesAt(48000))))
        << asio->text().toStdString();

    sim.Mutate([](simdriver::SimState& state) { state.currentRate = 96000; });
    v.ReloadAllPages();
    EXPECT_TRUE(asio->text().endsWith(QString::number(samplesAt(96000)) + " samples"))
        << asio->text().toStdString();
}

}  // namespace
