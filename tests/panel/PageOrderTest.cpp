// Pages that do not depend on each other's order: the view's start-up requests with only
// the first page built, pages built on demand or after the first paint, and the same
// screen whatever order the pages reload and are built in, the rate included.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTreeWidgetItem>

#include "DevicesTestBed.h"
#include "ViewTestSupport.h"

using namespace pagetest;

namespace {

enum PageId { kDevices, kInputs, kOutputs, kSync, kSettings };
constexpr PageId kAllPages[] = {kDevices, kInputs, kOutputs, kSync, kSettings};

CDialogPage& PageOf(CZEL_USB_CPLView& view, PageId id) {
    switch (id) {
        case kDevices:
            return view.m_dlgDevices;
        case kInputs:
            return view.m_dlgInputChannels;
        case kOutputs:
            return view.m_dlgOutputChannels;
        case kSync:
            return view.m_dlgSync;
        case kSettings:
            break;
    }
    return view.m_dlgSettings;
}

// Every control of every page as the user sees it: texts, list rows, values, checks
// and whether it is enabled.
QStringList Screen(CZEL_USB_CPLView& view) {
    QStringList screen;
    for (PageId id : kAllPages) {
        CDialogPage& page = PageOf(view, id);
        for (QWidget* control : page.findChildren<QWidget*>()) {
            QString text = page.accessibleName() + "/" + control->objectName() + " " +
                           (control->isEnabled() ? "on " : "off ");
            if (auto* label = qobject_cast<QLabel*>(control)) text += label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                text += button->text() + (button->isChecked() ? " [x]" : " [ ]");
            if (auto* edit = qobject_cast<QLineEdit*>(control)) text += edit->text();
            if (auto* slider = qobject_cast<QSlider*>(control))
                text += QString("%1..%2 at %3")
                            .arg(slider->minimum())
                            .arg(slider->maximum())
                            .arg(slider->value());
            if (auto* combo = qobject_cast<QComboBox*>(control)) {
                for (int i = 0; i < combo->count(); ++i) text += combo->itemText(i) + ";";
                text += " at " + combo->currentText();
            }
            if (auto* list = qobject_cast<CListCtrlEx*>(control))
                for (int column = 0; column < list->columnCount(); ++column)
                    text += Column(*list, column).join(";") + "|";
            screen << text;
        }
    }
    return screen;
}

class PageOrderTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        PlugDevice("Desk Unit", "S1", 2, 1);
        PlugDevice("Stage Box", "S2", 1, 2);
        Connect();
    }

    // The view after its first update: every page loaded, only the first one built.
    CZEL_USB_CPLView& LoadView() {
        view = std::make_unique<CZEL_USB_CPLView>();
        frame.Watch(*view);
        view->OnInitialUpdate();
        view->m_notificator.Stop();
        return *view;
    }

    // What changes in the driver between the first load and the reload: the rate (which
    // the buffer page counts samples with) and a device's name (which the lists show).
    void ChangeDriver() {
        sim.Mutate(
            [](simdriver::SimState& s) {
                s.currentRate = 96000;
                s.devices[0].name = "Renamed Unit";
            },
            0);
    }
};

TEST_F(PageOrderTest, StartUpAsksWhatEveryPageShowsInTheFixedOrderAndBuildsOnlyTheFirstPage) {
    const std::vector<std::uint32_t> buffers{IOCTL_GET_STREAM_BUFFER, IOCTL_GET_ASIO_BUFFER,
                                             IOCTL_GET_WDM_BUFFER};
    std::vector<std::uint32_t> expected = buffers;  // the buffer page's load
    // Made visible once inside the hidden view, the buffer page reloads and reads the
    // statistics; hidden again after the last page, it reloads once more.
    expected.insert(expected.end(), buffers.begin(), buffers.end());
    Append(expected, IOCTL_GET_STREAM_STATISTICS);
    Append(expected, IOCTL_GET_DEVICE_LIST);
    Append(expected, IOCTL_GET_DEVICE_PROPERTIES, 2);
    for (std::size_t channels : {3, 3}) {
        Append(expected, IOCTL_GET_INCLUDE_DEVICE_NAME);
        Append(expected, IOCTL_GET_CHANNEL_LISTS);
        Append(expected, IOCTL_GET_CHANNEL_PROPERTIES, channels);
        Append(expected, IOCTL_GET_DEVICE_PROPERTIES, channels);
    }
    for (std::uint32_t code :
         {IOCTL_GET_RATE_SELECTION_MODE, IOCTL_GET_CLOCK_MASTER, IOCTL_GET_SAMPLE_RATE_INFO,
          IOCTL_GET_RATE_SELECTION_MODE, IOCTL_GET_DEVICE_LIST, IOCTL_GET_SYNC_MODE_INFO,
          IOCTL_GET_SYNC_MODE_INFO})
        Append(expected, code);
    expected.insert(expected.end(), buffers.begin(), buffers.end());

    for (bool asio : {false, true}) {
        SCOPED_TRACE(asio ? "-asio" : "plain");
        view = std::make_unique<CZEL_USB_CPLView>();
        frame.Watch(*view);
        view->SetAsio(asio);
        sim.ClearLog();
        view->OnInitialUpdate();
        std::vector<std::uint32_t> startUp = expected;
        if (asio) {  // shown first, the buffer page reloads and reads the statistics
            startUp.insert(startUp.end(), buffers.begin(), buffers.end());
            Append(startUp, IOCTL_GET_STREAM_STATISTICS);
        }
        EXPECT_EQ(Requests(), startUp);

        CDialogPage& first = asio ? static_cast<CDialogPage&>(view->m_dlgSettings)
                                  : static_cast<CDialogPage&>(view->m_dlgDevices);
        // Never shown, the view builds nothing more, however long it waits.
        QCoreApplication::processEvents();
        for (PageId id : kAllPages) {
            const CDialogPage& page = PageOf(*view, id);
            EXPECT_EQ(page.IsBuilt(), &page == &first) << page.accessibleName().toStdString();
        }
        EXPECT_FALSE(first.isHidden());
        view.reset();
    }
}

// A view whose window shows at once reads only up to its first page before it appears;
// whatever comes next (its first paint, a reload, a choice in the tree) first makes the
// rest of the start-up's requests. Both views then asked the same, in the same order, and
// show the same screen.
TEST_F(PageOrderTest, PagesLoadedAfterTheFirstPaintAskInTheStartUpsOrder) {
    enum class Next { Paint, Reload, Choice };
    for (bool asio : {false, true}) {
        for (Next next : {Next::Paint, Next::Reload, Next::Choice}) {
            SCOPED_TRACE(std::string(asio ? "-asio, " : "plain, ") + (next == Next::Paint ? "paint"
                                                                      : next == Next::Reload
                                                                          ? "reload"
                                                                          : "choice"));
            struct Seen {
                std::vector<std::uint32_t> beforeNext, all;
                QStringList screen;
            };
            auto run = [&](bool later) {
                Seen seen;
                view.reset();  // one view at a time holds the driver connection
                view = std::make_unique<CZEL_USB_CPLView>();
                frame.Watch(*view);
                view->SetAsio(asio);
                view->SetLoadHiddenPagesLater(later);
                sim.ClearLog();
                view->OnInitialUpdate();
                view->m_notificator.Stop();
                seen.beforeNext = Requests();
                if (next == Next::Paint) {
                    view->show();
                    EXPECT_TRUE(viewtest::ProcessEventsUntil([&] {
                        return view->m_dlgSync.IsBuilt() && view->m_dlgSettings.IsBuilt();
                    }));
                } else if (next == Next::Reload) {
                    view->ReloadAllPages();
                } else {
                    view->SelectPage(view->m_dlgSync);
                }
                view->BuildRemainingPages();
                seen.all = Requests();
                seen.screen = Screen(*view);
                for (PageId id : kAllPages)
                    seen.screen << (PageOf(*view, id).isHidden() ? "hidden" : "shown");
                seen.screen.sort();  // what shows, not the order the controls were made in
                return seen;
            };
            const Seen atOnce = run(false);
            const Seen later = run(true);
            // Up to the first page: the buffer page's load and show, and (plain) the
            // devices page's load.
            const std::size_t firstPart = asio ? 7 : 10;
            ASSERT_LT(firstPart, atOnce.beforeNext.size());
            EXPECT_EQ(later.beforeNext,
                      std::vector<std::uint32_t>(atOnce.beforeNext.begin(),
                                                 atOnce.beforeNext.begin() + firstPart));
            EXPECT_EQ(later.all, atOnce.all);
            EXPECT_EQ(later.screen.join("\n").toStdString(),
                      atOnce.screen.join("\n").toStdString());
        }
    }
}

TEST_F(PageOrderTest, AnEntryChosenBeforeThePagesAreBuiltShowsItsPageFilled) {
    CZEL_USB_CPLView& v = LoadView();
    sim.ClearLog();
    // As a screen reader chooses: the entry is selected, not made current.
    v.m_tree.selectionModel()->select(v.m_tree.indexFromItem(v.m_hItemSync),
                                      QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(v.m_dlgSync.IsBuilt());
    EXPECT_FALSE(v.m_dlgSync.isHidden());
    EXPECT_TRUE(v.m_dlgDevices.isHidden());
    EXPECT_EQ(v.m_dlgSync.geometry(), v.PageGeometry());
    EXPECT_EQ(Control<QComboBox>(v.m_dlgSync, ctl_id::kSampleRate).currentText(), "48.0 kHz");
    EXPECT_EQ(Control<QComboBox>(v.m_dlgSync, ctl_id::kClockSource).count(), 3);
    EXPECT_TRUE(Requests().empty());  // built from what it read at start

    // Reloaded before it is built, a page shows the later data once built; so does a
    // setting switched on another page meanwhile.
    ChangeDriver();
    v.m_dlgOutputChannels.Reload();
    v.SelectPage(v.m_dlgInputChannels);
    Control<QCheckBox>(v.m_dlgInputChannels, ctl_id::kIncludeDeviceName).click();
    ASSERT_FALSE(v.m_dlgOutputChannels.IsBuilt());
    v.SelectPage(v.m_dlgOutputChannels);
    EXPECT_TRUE(Control<QCheckBox>(v.m_dlgOutputChannels, ctl_id::kIncludeDeviceName).isChecked());
    EXPECT_EQ(Column(Control<CListCtrlEx>(v.m_dlgOutputChannels, ctl_id::kChannelList), 2),
              (QStringList{"Renamed Unit - Out 1", "Stage Box - Out 1", "Stage Box - Out 2"}));
}

TEST_F(PageOrderTest, TheFirstPaintBuildsTheRemainingPagesWithoutARequest) {
    CZEL_USB_CPLView& v = LoadView();
    sim.ClearLog();
    v.show();
    EXPECT_TRUE(viewtest::ProcessEventsUntil([&] {
        return v.m_dlgInputChannels.IsBuilt() && v.m_dlgOutputChannels.IsBuilt() &&
               v.m_dlgSync.IsBuilt() && v.m_dlgSettings.IsBuilt();
    }));
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(v.m_dlgDevices.isHidden());
    for (CDialogPage* page :
         {static_cast<CDialogPage*>(&v.m_dlgInputChannels), static_cast<CDialogPage*>(&v.m_dlgSync),
          static_cast<CDialogPage*>(&v.m_dlgSettings)}) {
        EXPECT_TRUE(page->isHidden());
        EXPECT_EQ(page->geometry(), v.PageGeometry());
    }
}

// Whatever order the pages are built and reloaded in, the screen is the same: the rate
// read by the synchronisation page reaches the buffer page's sample counts, and the
// include setting both channel pages.
TEST_F(PageOrderTest, TheSameScreenWhateverOrderPagesAreBuiltAndReloadedIn) {
    struct Case {
        const char* name;
        std::vector<PageId> builtBefore;  // chosen (so built) before the driver changes
        std::vector<PageId> reloads;
    };
    const Case cases[] = {
        {"all built, buffers before sync",
         {kInputs, kOutputs, kSync, kSettings},
         {kSettings, kDevices, kSync, kOutputs, kInputs}},
        {"none built, sync first", {}, {kSync, kSettings, kOutputs, kInputs, kDevices}},
        {"buffers built alone, reloaded first",
         {kSettings},
         {kSettings, kInputs, kDevices, kSync, kOutputs}},
        {"sync and inputs built",
         {kSync, kInputs},
         {kOutputs, kSync, kInputs, kSettings, kDevices}},
    };

    // The view's own reload, every page built.
    CZEL_USB_CPLView& reference = LoadView();
    reference.BuildRemainingPages();
    ChangeDriver();
    reference.ReloadAllPages();
    const QStringList expected = Screen(reference);
    ASSERT_TRUE(expected.join('\n').contains("4.0 ms\n384 samples"));  // counted at 96 kHz
    ASSERT_TRUE(expected.join('\n').contains("Renamed Unit;Renamed Unit;Stage Box"));
    view.reset();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Mutate(
            [](simdriver::SimState& s) {
                s.currentRate = 48000;
                s.devices[0].name = "Desk Unit";
            },
            0);
        CZEL_USB_CPLView& v = LoadView();
        for (PageId id : c.builtBefore) v.SelectPage(PageOf(v, id));
        v.SelectPage(v.m_dlgDevices);
        ChangeDriver();
        for (PageId id : c.reloads) PageOf(v, id).Reload();
        v.BuildRemainingPages();
        EXPECT_EQ(Screen(v), expected);
        view.reset();
    }
}

TEST_F(PageOrderTest, ARateChangedElsewhereRecountsTheBufferPagesSamples) {
    struct Case {
        const char* name;
        std::function<void(CZEL_USB_CPLView&)> change;
    };
    const Case cases[] = {
        {"chosen on the synchronisation page",
         [](CZEL_USB_CPLView& v) {
             // 48 kHz and the next three rates up.
             for (int i = 0; i < 2; ++i)
                 QTest::keyClick(&Control<QComboBox>(v.m_dlgSync, ctl_id::kSampleRate),
                                 Qt::Key_Down);
             Control<QAbstractButton>(v.m_dlgSync, ctl_id::kApplySampleRate).click();
         }},
        {"changed outside and read by the synchronisation page",
         [this](CZEL_USB_CPLView& v) {
             sim.Mutate([](simdriver::SimState& s) { s.currentRate = 96000; }, 0);
             v.m_dlgSync.Reload();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Mutate([](simdriver::SimState& s) { s.currentRate = 48000; }, 0);
        CZEL_USB_CPLView& v = MakeView();
        EXPECT_EQ(Control<QLabel>(v.m_dlgSettings, ctl_id::kAsioDepthLabel).text(),
                  "4.0 ms\n192 samples");
        sim.ClearLog();
        c.change(v);
        EXPECT_EQ(Control<QLabel>(v.m_dlgSettings, ctl_id::kAsioDepthLabel).text(),
                  "4.0 ms\n384 samples");
        EXPECT_EQ(Control<QLabel>(v.m_dlgSettings, ctl_id::kWdmDepthLabel).text(),
                  "10.0 ms\n960 samples");
        // Counted again, not read again.
        for (std::uint32_t code : Requests()) EXPECT_NE(code, IOCTL_GET_ASIO_BUFFER);
        view.reset();
    }
}

}  // namespace
