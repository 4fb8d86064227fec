// The buffer settings page against the substitute driver: what a reload shows, the
// requests each Apply makes, the enable rules, failures, and the statistics timer.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimerEvent>
#include <functional>
#include <memory>
#include <vector>

#include "panel/DlgPgASIOSettings.h"
#include "support/PanelFixture.h"
#include "support/QtTestApp.h"
#include "support/SimDriverInProcess.h"

namespace {

using Codes = std::vector<std::uint32_t>;

// Each test drives one page against the in-process substitute driver; SetUp plugs the simulated
// device and connects before any page is made.
class BufferPageTest : public zeltest::PageFixture<CDlgPgASIOSettings> {
protected:
    // The rate set here is what the sample counts in the labels use. For example, 4000 us at 48000
    // Hz is 4000 × 48000 / 1000000 = 192 samples.
    void SetUp() override {
        m_sim.Plug();
        Connect();
        // The rate the synchronisation page would have read.
        m_drv.m_SampleRateInfo.CurrentRate = 48000;
    }

    // The log is cleared after creation, so RequestCodes shows only what a test itself triggers.
    CDlgPgASIOSettings& CreatePage() {
        MakePage().CreatePage(&m_host);
        m_sim.ClearLog();
        return *m_page;
    }
    // The page as the view shows it: shown and given the keyboard.
    CDlgPgASIOSettings& ShowPage() {
        // Showing the page makes it reload and read statistics, so the log is cleared again
        // afterwards.
        CreatePage();
        m_host.show();
        m_page->show();
        m_sim.ClearLog();
        return *m_page;
    }

    QString Text(int id) { return Control<QLabel>(id).text(); }
    void Key(int sliderId, Qt::Key key) { QTest::keyClick(&Control<QSlider>(sliderId), key); }
    // Delivers a timer event carrying the page's own timer id instead of waiting out the real
    // interval. It is only meaningful while the page is shown, since the id is zero otherwise.
    void Tick() {
        QTimerEvent tick(m_page->StatisticsTimerId());
        QCoreApplication::sendEvent(m_page.get(), &tick);
    }
};

// The order the page reads its three records on every reload; tests compare request sequences
// exactly.
const Codes kReadAll{IOCTL_GET_STREAM_BUFFER, IOCTL_GET_ASIO_BUFFER, IOCTL_GET_WDM_BUFFER};

TEST_F(BufferPageTest, ReloadShowsTheDriversDepthsAndEnablesNoApply) {
    // The driver starts with stream 1000..8000 step 125 at 2000, ASIO 4000 in
    // multiples of 16 samples, WDM 10000.
    CreatePage();
    m_page->Reload();
    EXPECT_EQ(RequestCodes(), kReadAll);

    // Stream positions are depths divided by the step: 1000/125 = 8, 8000/125 = 64, 2000/125 = 16.
    // ASIO steps by 1000 us, so 4000 stands at 4.
    const QSlider* stream = &Control<QSlider>(ctl_id::kStreamSlider);
    EXPECT_EQ(stream->minimum(), 8);
    EXPECT_EQ(stream->maximum(), 64);
    EXPECT_EQ(stream->value(), 16);
    EXPECT_EQ(stream->tickInterval(), 1);
    EXPECT_EQ(stream->tickPosition(), QSlider::TicksBothSides);
    const QSlider* asio = &Control<QSlider>(ctl_id::kAsioSlider);
    EXPECT_EQ(asio->minimum(), 1);
    EXPECT_EQ(asio->maximum(), 80);
    EXPECT_EQ(asio->value(), 4);

    EXPECT_EQ(Text(ctl_id::kStreamDepthLabel), "2.0 ms");
    // 192 samples is already a multiple of 16 and stays unchanged; WDM 10000 us at 48000 Hz gives
    // 480.
    EXPECT_EQ(Text(ctl_id::kAsioDepthLabel), "4.0 ms\n192 samples");
    EXPECT_EQ(Text(ctl_id::kWdmDepthLabel), "10.0 ms\n480 samples");
    for (int id : {ctl_id::kStreamSlider, ctl_id::kAsioSlider, ctl_id::kWdmSlider})
        EXPECT_TRUE(Enabled(id)) << ctl_id::Name(id);
    for (int id : {ctl_id::kApplyStreamDepth, ctl_id::kApplyAsioDepth, ctl_id::kApplyWdmDepth})
        EXPECT_FALSE(Enabled(id)) << ctl_id::Name(id);
}

TEST_F(BufferPageTest, EachApplySendsItsRecordThenRereadsAllThree) {
    struct Case {
        int slider;
        int apply;
        Codes requests;
    };
    const Case cases[] = {
        {ctl_id::kStreamSlider,
         ctl_id::kApplyStreamDepth,
         {IOCTL_SET_STREAM_BUFFER, IOCTL_BUFFER_CHANGE_STEP1, IOCTL_BUFFER_CHANGE_STEP2}},
        // An ASIO depth takes effect without the change steps.
        {ctl_id::kAsioSlider, ctl_id::kApplyAsioDepth, {IOCTL_SET_ASIO_BUFFER}},
        {ctl_id::kWdmSlider,
         ctl_id::kApplyWdmDepth,
         {IOCTL_SET_WDM_BUFFER, IOCTL_BUFFER_CHANGE_STEP1, IOCTL_BUFFER_CHANGE_STEP2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ctl_id::Name(c.apply));
        // One right-arrow step moves a slider one position: stream 2000 + 125 = 2125, ASIO 4000 +
        // 1000 = 5000, WDM 10000 + 1000 = 11000.
        ShowPage();
        Key(c.slider, Qt::Key_Right);
        ASSERT_TRUE(Enabled(c.apply));
        m_sim.ClearLog();
        Control<QPushButton>(c.apply).click();
        Codes expected = c.requests;
        // Every Apply is followed by a reread of all three records, after its own set and change
        // steps.
        expected.insert(expected.end(), kReadAll.begin(), kReadAll.end());
        EXPECT_EQ(RequestCodes(), expected);
        EXPECT_FALSE(Enabled(c.apply));
    }
    // Each record went back whole (the driver refuses changed reserved bytes) with the
    // depth one step up.
    const simdriver::SimState state = DriverState();
    EXPECT_EQ(state.streamBuffer.currentUs, 2125u);
    EXPECT_EQ(state.asioBuffer.currentUs, 5000u);
    EXPECT_EQ(state.wdmBuffer.currentUs, 11000u);
    // 5000 us at 48000 Hz gives 240 samples, a multiple of 16.
    EXPECT_EQ(Text(ctl_id::kAsioDepthLabel), "5.0 ms\n240 samples");
}

TEST_F(BufferPageTest, AnApplyStaysEnabledWhenTheSliderGoesBackUntilTheNextReload) {
    ShowPage();
    Key(ctl_id::kAsioSlider, Qt::Key_Right);
    Key(ctl_id::kAsioSlider, Qt::Key_Left);
    EXPECT_EQ(Control<QSlider>(ctl_id::kAsioSlider).value(), 4);
    EXPECT_EQ(Text(ctl_id::kAsioDepthLabel), "4.0 ms\n192 samples");
    // Apply is enabled by any slider movement, not by a changed value; only a reload disables it
    // again.
    EXPECT_TRUE(Enabled(ctl_id::kApplyAsioDepth));
    EXPECT_FALSE(Enabled(ctl_id::kApplyStreamDepth));
    EXPECT_FALSE(Enabled(ctl_id::kApplyWdmDepth));
    EXPECT_TRUE(RequestCodes().empty());  // moving a slider sends nothing

    m_page->Reload();
    EXPECT_FALSE(Enabled(ctl_id::kApplyAsioDepth));
}

// A driver may run a depth between the slider's steps (1024 frames at 48 kHz are
// 21.334 ms). The page shows it as it runs and sends it back unchanged while the slider
// stands where the driver's depth put it; a step away is a step's depth.
TEST_F(BufferPageTest, ADepthBetweenStepsShowsAsItRunsUntilItsSliderMoves) {
    struct Case {
        int slider, label, apply;
        // depth changes the driver before the page is shown, and held reads back the depth the
        // driver keeps after an Apply.
        std::function<void(simdriver::SimState&)> depth;
        int position;
        QString shown, stepUp;
        std::uint32_t shownUs, stepUpUs;
        std::function<std::uint32_t(const simdriver::SimState&)> held;
    };
    // Stream with step 1000 at 2500 stands at position 2 (2500/1000 rounded down). ASIO 21334 us
    // stands at 21 and shows 21334 × 48000 / 1000000 = 1024.032, hence 1024 samples. One step up
    // is 22000 us, or 1056 samples.
    const Case cases[] = {
        {ctl_id::kStreamSlider, ctl_id::kStreamDepthLabel, ctl_id::kApplyStreamDepth,
         [](simdriver::SimState& s) {
             s.streamBuffer = {1000, 8000, 1000, 2500};
         },
         2, "2.5 ms", "3.0 ms", 2500, 3000,
         [](const simdriver::SimState& s) { return s.streamBuffer.currentUs; }},
        {ctl_id::kAsioSlider, ctl_id::kAsioDepthLabel, ctl_id::kApplyAsioDepth,
         [](simdriver::SimState& s) { s.asioBuffer.currentUs = 21334; }, 21,
         "21.334 ms\n1024 samples", "22.0 ms\n1056 samples", 21334, 22000,
         [](const simdriver::SimState& s) { return s.asioBuffer.currentUs; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ctl_id::Name(c.slider));
        m_sim.Mutate(c.depth);
        ShowPage();
        EXPECT_EQ(Control<QSlider>(c.slider).value(), c.position);
        EXPECT_EQ(Text(c.label), c.shown);
        // Another slider moving leaves this depth and its Apply alone.
        Key(c.slider == ctl_id::kStreamSlider ? ctl_id::kWdmSlider : ctl_id::kStreamSlider,
            Qt::Key_Right);
        EXPECT_EQ(Text(c.label), c.shown);
        EXPECT_FALSE(Enabled(c.apply));

        // Right then left returns the slider to the position the driver's depth gave it, so the
        // label shows the unrounded depth again. The Apply, now enabled, sends 2500 or 21334 as
        // they stand, not position × step.
        Key(c.slider, Qt::Key_Right);
        EXPECT_EQ(Text(c.label), c.stepUp);
        Key(c.slider, Qt::Key_Left);
        EXPECT_EQ(Text(c.label), c.shown);
        Control<QPushButton>(c.apply).click();
        EXPECT_EQ(c.held(DriverState()), c.shownUs);

        // After the Apply's reread the slider stands at the driver's depth again; one step right
        // sends the next step's depth, 3000 or 22000.
        Key(c.slider, Qt::Key_Right);
        Control<QPushButton>(c.apply).click();
        EXPECT_EQ(c.held(DriverState()), c.stepUpUs);
    }
}

TEST_F(BufferPageTest, ARefusedDepthShowsTheDriversValueAgain) {
    ShowPage();
    // The simulated driver answers these codes with status 87. PageUp moves the ASIO slider by its
    // page step, and the refused set leaves the driver at 4000, which the page shows again.
    m_sim.Fail(IOCTL_SET_ASIO_BUFFER, 87);
    m_sim.Fail(IOCTL_BUFFER_CHANGE_STEP1, 87);  // the steps' statuses are not looked at
    Key(ctl_id::kAsioSlider, Qt::Key_PageUp);
    Control<QPushButton>(ctl_id::kApplyAsioDepth).click();
    EXPECT_EQ(Control<QSlider>(ctl_id::kAsioSlider).value(), 4);
    EXPECT_EQ(Text(ctl_id::kAsioDepthLabel), "4.0 ms\n192 samples");
    EXPECT_FALSE(Enabled(ctl_id::kApplyAsioDepth));

    // The change step still fails here, yet the stream Apply goes on to the second step and the
    // reread, and its set is kept at 2125.
    Key(ctl_id::kStreamSlider, Qt::Key_Right);
    m_sim.ClearLog();
    Control<QPushButton>(ctl_id::kApplyStreamDepth).click();
    EXPECT_EQ(RequestCodes(),
              (Codes{IOCTL_SET_STREAM_BUFFER, IOCTL_BUFFER_CHANGE_STEP1, IOCTL_BUFFER_CHANGE_STEP2,
                     IOCTL_GET_STREAM_BUFFER, IOCTL_GET_ASIO_BUFFER, IOCTL_GET_WDM_BUFFER}));
    EXPECT_EQ(Text(ctl_id::kStreamDepthLabel), "2.125 ms");
}

TEST_F(BufferPageTest, UnreadableRecordsDisableTheirSliderAndEmptyTheirLabel) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> failing;
        bool streamStepZero;
        const char* stream;
        const char* asio;
        const char* wdm;
    };
    // A zero stream step counts as unreadable, because a zero step yields no slider setup.
    const Case cases[] = {
        {"all three fail",
         {IOCTL_GET_STREAM_BUFFER, IOCTL_GET_ASIO_BUFFER, IOCTL_GET_WDM_BUFFER},
         false,
         "",
         "",
         ""},
        {"only WDM readable",
         {IOCTL_GET_STREAM_BUFFER, IOCTL_GET_ASIO_BUFFER},
         false,
         "",
         "",
         "10.0 ms\n480 samples"},
        {"only stream readable",
         {IOCTL_GET_ASIO_BUFFER, IOCTL_GET_WDM_BUFFER},
         false,
         "2.0 ms",
         "",
         ""},
        {"stream without a step", {}, true, "", "4.0 ms\n192 samples", "10.0 ms\n480 samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver's faults and state carry over between cases, so each case ends by restoring
        // them before the next ShowPage.
        ShowPage();  // first filled from a readable driver
        ASSERT_EQ(Text(ctl_id::kStreamDepthLabel), "2.0 ms");
        for (std::uint32_t code : c.failing) m_sim.Fail(code, 31, 0);
        if (c.streamStepZero)
            m_sim.Mutate([](simdriver::SimState& s) { s.streamBuffer.stepUs = 0; });
        m_page->Reload();

        EXPECT_EQ(Text(ctl_id::kStreamDepthLabel), c.stream);
        EXPECT_EQ(Text(ctl_id::kAsioDepthLabel), c.asio);
        EXPECT_EQ(Text(ctl_id::kWdmDepthLabel), c.wdm);
        EXPECT_EQ(Enabled(ctl_id::kStreamSlider), *c.stream != '\0');
        EXPECT_EQ(Enabled(ctl_id::kAsioSlider), *c.asio != '\0');
        EXPECT_EQ(Enabled(ctl_id::kWdmSlider), *c.wdm != '\0');
        for (int id : {ctl_id::kApplyStreamDepth, ctl_id::kApplyAsioDepth, ctl_id::kApplyWdmDepth})
            EXPECT_FALSE(Enabled(id)) << ctl_id::Name(id);
        // A failed read reports nothing in a modal dialog.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        // The statistics go on regardless.
        m_sim.SetDropouts(3);
        Tick();
        EXPECT_EQ(Text(ctl_id::kDropOutCount), "3");
        m_sim.ClearFaults();
        // Restores the step that the last case set to zero.
        m_sim.Mutate([](simdriver::SimState& s) { s.streamBuffer.stepUs = 125; });
    }
}

// A timer id of zero means no timer. The timer follows the page's own show and hide events, not
// those of the host window.
TEST_F(BufferPageTest, StatisticsTimerRunsOnlyWhileThePageItselfIsShown) {
    CreatePage();
    EXPECT_EQ(m_page->StatisticsTimerId(), 0);

    // The view shows the page while the main window may still be hidden.
    m_page->show();
    const int timer = m_page->StatisticsTimerId();
    EXPECT_NE(timer, 0);
    // Every own show reloads and reads the drop-out count at once.
    Codes showing = kReadAll;
    showing.push_back(IOCTL_GET_STREAM_STATISTICS);
    EXPECT_EQ(RequestCodes(), showing);

    // The main window being shown, hidden or minimised leaves the page and its timer alone.
    m_sim.ClearLog();
    m_host.show();
    m_host.hide();
    m_host.showMinimized();
    m_host.showNormal();
    EXPECT_EQ(m_page->StatisticsTimerId(), timer);
    EXPECT_TRUE(RequestCodes().empty());

    // One tick, one request, nothing else.
    Tick();
    EXPECT_EQ(RequestCodes(), Codes{IOCTL_GET_STREAM_STATISTICS});

    m_sim.ClearLog();
    m_page->hide();
    EXPECT_EQ(m_page->StatisticsTimerId(), 0);
    EXPECT_EQ(RequestCodes(), kReadAll);  // every own hide reloads too

    // A hide of a hidden page is no hide.
    m_sim.ClearLog();
    m_page->hide();
    EXPECT_TRUE(RequestCodes().empty());
}

// A failed statistics read empties the label but leaves the timer running, and the next good tick
// fills it again.
TEST_F(BufferPageTest, DropOutsAreShownUnsignedAndAFailedReadEmptiesTheLabelUntilTheNextTick) {
    m_sim.SetDropouts(12);
    ShowPage();
    EXPECT_EQ(Text(ctl_id::kDropOutCount), "12");  // as the page appears, before the first tick

    m_sim.SetDropouts(4294967295u);
    Tick();
    EXPECT_EQ(Text(ctl_id::kDropOutCount), "4294967295");

    m_sim.Fail(IOCTL_GET_STREAM_STATISTICS, 31);
    Tick();
    EXPECT_EQ(Text(ctl_id::kDropOutCount), "");
    EXPECT_NE(m_page->StatisticsTimerId(), 0);

    m_sim.SetDropouts(7);
    Tick();
    EXPECT_EQ(Text(ctl_id::kDropOutCount), "7");
}

TEST_F(BufferPageTest, SamplesFollowTheRateTheModelHolds) {
    // Sample counts use the rate the model already holds; the page does not read it from the
    // driver. 1000 us at 44100 Hz is 44.1 samples: 44 with granularity 0, rounded up to 48 with
    // granularity 16.
    m_drv.m_SampleRateInfo.CurrentRate = 44100;
    m_sim.Mutate([](simdriver::SimState& s) {
        s.asioBuffer.currentUs = 1000;
        s.asioBuffer.sampleGranularity = 16;
        s.wdmBuffer.currentUs = 1000;
        s.wdmBuffer.sampleGranularity = 0;
    });
    CreatePage();
    EXPECT_EQ(Text(ctl_id::kAsioDepthLabel), "1.0 ms\n48 samples");
    EXPECT_EQ(Text(ctl_id::kWdmDepthLabel), "1.0 ms\n44 samples");

    m_drv.m_SampleRateInfo.CurrentRate = 0;  // no rate read yet
    m_page->Reload();
    // A rate of zero makes any depth zero samples.
    EXPECT_EQ(Text(ctl_id::kAsioDepthLabel), "1.0 ms\n0 samples");
}

TEST_F(BufferPageTest, ControlsCarryIdsAndDistinctNames) {
    CreatePage();
    QStringList names;
    for (int id : {ctl_id::kStreamSlider, ctl_id::kApplyStreamDepth, ctl_id::kAsioSlider,
                   ctl_id::kApplyAsioDepth, ctl_id::kWdmSlider, ctl_id::kApplyWdmDepth})
        names << Control<QWidget>(id).accessibleName();
    // The names are compared in control order. The depth labels and the drop-out count carry no
    // accessible name.
    EXPECT_EQ(names, (QStringList{"Stream buffer depth", "Apply stream buffer depth",
                                  "ASIO buffer depth", "Apply ASIO buffer depth",
                                  "WDM sound buffer depth", "Apply WDM sound buffer depth"}));
    for (int id : {ctl_id::kStreamDepthLabel, ctl_id::kAsioDepthLabel, ctl_id::kWdmDepthLabel,
                   ctl_id::kDropOutCount})
        EXPECT_TRUE(Control<QWidget>(id).accessibleName().isEmpty());
    for (int id : {ctl_id::kApplyAsioDepth, ctl_id::kAsioSlider, ctl_id::kAsioDepthLabel,
                   ctl_id::kAsioCaption})
        EXPECT_TRUE(
            Control<QWidget>(id).toolTip().contains("round up samples to the next power of 2"));
}

}  // namespace
