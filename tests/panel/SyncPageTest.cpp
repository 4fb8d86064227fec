// The synchronisation page against the substitute driver: the reload's requests and what
// it shows, the enable rules, each Apply, refusals and their messages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "panel/DlgPgSync.h"
#include "support/PanelFixture.h"
#include "support/QtTestApp.h"
#include "support/SimDriverInProcess.h"

namespace {

using Codes = std::vector<std::uint32_t>;

// A captured error box, so the tests can check the message's owner, caption and text without
// showing a modal window.
struct Message {
    QWidget* owner;
    QString caption;
    QString text;
};

// Copies a record byte for byte, so the substitute driver can return it verbatim as the answer to
// a request.
template <typename Record>
std::vector<std::uint8_t> Bytes(const Record& record) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
    return {p, p + sizeof record};
}

// Each test builds the page through CreatePage, which puts it in m_page and records its error
// messages in m_messages.
class SyncPageTest : public zeltest::PageFixture<DlgPgSync> {
protected:
    // Plugs one default device and connects before any page exists, so every page's first load
    // finds a driver.
    void SetUp() override {
        // The driver starts in manual mode with 44.1, 48, 88.2 and 96 kHz, at 48 kHz.
        m_firstSerial = m_sim.Plug();
        Connect();
    }

    // Building the page loads it from the driver. The log is cleared afterwards, so RequestCodes
    // shows only what the test itself triggers. With answerMessages false, the page keeps its own
    // message box, which lets a test inspect the real modal window.
    DlgPgSync& CreatePage(bool answerMessages = true) {
        MakePage();
        if (answerMessages) {
            m_page->SetErrorBox(
                [this](QWidget* owner, const QString& caption, const QString& text) {
                    m_messages.push_back({owner, caption, text});
                });
        }
        m_page->CreatePage(&m_host);
        m_host.show();
        m_page->show();
        m_sim.ClearLog();
        return *m_page;
    }

    QComboBox* Combo(int id) { return &Control<QComboBox>(id); }
    void Click(int id) { Control<QPushButton>(id).click(); }
    // The user picks the next entry of a list with the keyboard.
    void PickNext(int comboId) { QTest::keyClick(Combo(comboId), Qt::Key_Down); }
    QStringList Items(int comboId) {
        QStringList items;
        for (int i = 0; i < Combo(comboId)->count(); ++i) items << Combo(comboId)->itemText(i);
        return items;
    }

    // The page and the model show the rate the driver runs (it starts at 48 kHz).
    void ExpectDriversRate() {
        // Checks the combo, the model's copy and the driver's state together, so a refusal that
        // left only one of them stale would fail.
        EXPECT_EQ(Combo(ctl_id::kSampleRate)->currentData().toUInt(), 48000u);
        EXPECT_EQ(m_drv.m_SampleRateInfo.CurrentRate, 48000u);
        EXPECT_EQ(DriverState().currentRate, 48000u);
    }
    // The page and the model show the source the first device runs (the driver starts at 0).
    void ExpectDriversSource() {
        EXPECT_EQ(Combo(ctl_id::kClockSource)->currentIndex(), 0);
        // The model's current source must match the id stored behind the first combo entry, not
        // just its text.
        EXPECT_EQ(m_drv.m_SyncModes.GetAt(0)->CurrentSource.SourceId,
                  Combo(ctl_id::kClockSource)->currentData().toUInt());
        EXPECT_EQ(DriverState().devices[0].currentSource, 0u);
    }

    std::string m_firstSerial;
    std::vector<Message> m_messages;
};

// The second device has only 2 sources while the list shows 3 entries, which proves the list comes
// from the first device. The two SYNC_MODE_INFO requests at the end are one per device.
TEST_F(SyncPageTest, ReloadAsksInItsOrderAndShowsTheFirstDevicesSources) {
    zeltest::PlugOptions second;
    second.sources = 2;
    m_sim.Plug(second);
    CreatePage();
    m_page->Reload();
    EXPECT_EQ(RequestCodes(),
              (Codes{IOCTL_GET_RATE_SELECTION_MODE, IOCTL_GET_CLOCK_MASTER,
                     IOCTL_GET_SAMPLE_RATE_INFO, IOCTL_GET_RATE_SELECTION_MODE,
                     IOCTL_GET_DEVICE_LIST, IOCTL_GET_SYNC_MODE_INFO, IOCTL_GET_SYNC_MODE_INFO}));

    EXPECT_EQ(Items(ctl_id::kSampleRate),
              (QStringList{"44.1 kHz", "48.0 kHz", "88.2 kHz", "96.0 kHz"}));
    EXPECT_EQ(Combo(ctl_id::kSampleRate)->currentData().toUInt(), 48000u);
    EXPECT_EQ(Items(ctl_id::kClockSource), (QStringList{"Internal", "S/PDIF", "Word Clock"}));
    EXPECT_EQ(Combo(ctl_id::kClockSource)->currentText(), "Internal");
    EXPECT_TRUE(Enabled(ctl_id::kSampleRate));
    EXPECT_TRUE(Enabled(ctl_id::kClockSource));
    // After a reload nothing has been picked yet, so no Apply can be enabled.
    for (int id : {ctl_id::kApplySampleRate, ctl_id::kApplyClockSource, ctl_id::kApplyRateMode,
                   ctl_id::kApplyClockMaster})
        EXPECT_FALSE(Enabled(id)) << ctl_id::Name(id);
    // What the page keeps hidden.
    for (int id : {ctl_id::kAutomaticMode, ctl_id::kApplyRateMode, ctl_id::kPcClockMaster,
                   ctl_id::kDeviceClockMaster, ctl_id::kApplyClockMaster})
        EXPECT_FALSE(Control<QWidget>(id).isVisible()) << ctl_id::Name(id);
    // Manual mode is the only mode radio left visible; automatic mode and both clock-master radios
    // stay hidden along with their Apply buttons.
    EXPECT_TRUE(Control<QWidget>(ctl_id::kManualMode).isVisible());
    EXPECT_EQ(m_page->GetClockMasterIndex(), 0);
}

// The mode read at load decides which radio is checked and whether the rate combo accepts input.
// The rate list is filled and the current rate selected whatever the mode.
TEST_F(SyncPageTest, TheModeDecidesTheRadiosAndWhetherTheRateCanBeChosen) {
    struct Case {
        std::uint32_t mode;
        int index;
        bool manualChecked;
        bool radiosEnabled;
        bool ratesEnabled;
    };
    const Case cases[] = {
        {1, 0, false, true, false},  // automatic: the driver picks the rate
        {0, 1, true, true, true},
        {2, -1, false, false, false},  // unknown: no choice shown
    };
    // CreatePage rebuilds the page for each case, so the mutated mode is read fresh every time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_sim.Mutate([&](simdriver::SimState& s) { s.rateSelectionMode = c.mode; });
        CreatePage();
        EXPECT_EQ(m_page->GetRateModeIndex(), c.index);
        EXPECT_EQ(Control<QRadioButton>(ctl_id::kAutomaticMode).isChecked(), c.index == 0);
        EXPECT_EQ(Control<QRadioButton>(ctl_id::kManualMode).isChecked(), c.manualChecked);
        EXPECT_EQ(Enabled(ctl_id::kAutomaticMode), c.radiosEnabled);
        EXPECT_EQ(Enabled(ctl_id::kManualMode), c.radiosEnabled);
        EXPECT_EQ(Enabled(ctl_id::kSampleRate), c.ratesEnabled);
        EXPECT_EQ(Combo(ctl_id::kSampleRate)->count(), 4);  // filled and selected all the same
        EXPECT_EQ(Combo(ctl_id::kSampleRate)->currentData().toUInt(), 48000u);
    }
}

TEST_F(SyncPageTest, ACurrentRateNotAmongTheRatesSelectsNothing) {
    m_sim.Mutate([](simdriver::SimState& s) { s.currentRate = 32000; });
    CreatePage();
    // The running rate of 32000 is missing from the 44.1 to 96 kHz list, so no entry is selected
    // and there is nothing to apply.
    EXPECT_EQ(Combo(ctl_id::kSampleRate)->currentIndex(), -1);
    Click(
        ctl_id::kApplySampleRate);  // nothing chosen: nothing sent (the button is disabled anyway)
    EXPECT_TRUE(RequestCodes().empty());
}

// A user's pick enables that setting's Apply, but the refill during Reload must not. Otherwise
// every reload would leave stale Apply buttons enabled.
TEST_F(SyncPageTest, OnlyTheUsersChoiceEnablesAnApplyAndTheRefillDoesNot) {
    CreatePage();
    PickNext(ctl_id::kSampleRate);
    PickNext(ctl_id::kClockSource);
    Control<QRadioButton>(ctl_id::kManualMode).click();
    EXPECT_TRUE(Enabled(ctl_id::kApplySampleRate));
    EXPECT_TRUE(Enabled(ctl_id::kApplyClockSource));
    EXPECT_TRUE(Enabled(ctl_id::kApplyRateMode));
    EXPECT_TRUE(RequestCodes().empty());  // choosing sends nothing

    m_page->Reload();
    for (int id : {ctl_id::kApplySampleRate, ctl_id::kApplyClockSource, ctl_id::kApplyRateMode})
        EXPECT_FALSE(Enabled(id)) << ctl_id::Name(id);
    EXPECT_EQ(Combo(ctl_id::kSampleRate)->currentData().toUInt(),
              48000u);  // the driver's rate again
}

// One Key_Down on the list 44.1, 48, 88.2, 96 moves from 48 to 88.2 kHz. The apply sends exactly
// one request, and the model's copy follows without a re-read.
TEST_F(SyncPageTest, ApplyingARateSendsItAndDisablesApply) {
    CreatePage();
    PickNext(ctl_id::kSampleRate);
    ASSERT_EQ(Combo(ctl_id::kSampleRate)->currentData().toUInt(), 88200u);
    Click(ctl_id::kApplySampleRate);
    EXPECT_EQ(RequestCodes(), Codes{IOCTL_SET_SAMPLE_RATE});
    EXPECT_EQ(DriverState().currentRate, 88200u);
    EXPECT_EQ(m_drv.m_SampleRateInfo.CurrentRate, 88200u);
    EXPECT_FALSE(Enabled(ctl_id::kApplySampleRate));
    EXPECT_TRUE(m_messages.empty());
}

// Picking S/PDIF sends one SET_SYNC_MODE request per device. The first device moves to source 1,
// while the second keeps its own source 2 instead of being forced to the first device's choice.
TEST_F(SyncPageTest, AClockSourceGoesToEveryDeviceEachWithItsOwnSource) {
    m_sim.Plug();
    m_sim.Mutate([](simdriver::SimState& s) { s.devices[1].currentSource = 2; });
    CreatePage();
    PickNext(ctl_id::kClockSource);
    ASSERT_EQ(Combo(ctl_id::kClockSource)->currentText(), "S/PDIF");
    Click(ctl_id::kApplyClockSource);
    EXPECT_EQ(RequestCodes(), (Codes{IOCTL_SET_SYNC_MODE, IOCTL_SET_SYNC_MODE}));
    const simdriver::SimState state = DriverState();
    EXPECT_EQ(state.devices[0].currentSource, 1u);
    EXPECT_EQ(state.devices[1].currentSource, 2u);
    EXPECT_FALSE(Enabled(ctl_id::kApplyClockSource));
    EXPECT_TRUE(m_messages.empty());
}

// A refused rate or clock source is reported, and afterwards the list and the model hold
// what the driver runs (so the buffer page counts samples at the running rate) and there
// is nothing left to apply. The driver refuses while streaming, or with a status of its own.
TEST_F(SyncPageTest, ARefusedChangeIsReportedAndTheDriversSettingShown) {
    struct Setting {
        const char* failed;  // the message's start
        int combo;
        int apply;
        std::uint32_t request;
        std::function<void()> expectDriversSetting;
    };
    // Each setting brings its own check of the driver's value, so one loop covers both the rate
    // and the clock source.
    const Setting settings[] = {
        {"Select Sample Rate failed", ctl_id::kSampleRate, ctl_id::kApplySampleRate,
         IOCTL_SET_SAMPLE_RATE, [this] { ExpectDriversRate(); }},
        {"Select Clock Source failed", ctl_id::kClockSource, ctl_id::kApplyClockSource,
         IOCTL_SET_SYNC_MODE, [this] { ExpectDriversSource(); }},
    };
    struct Refusal {
        bool streaming;
        std::uint32_t status;  // forced on the request; 0 for none
        const char* reason;    // what the message adds
    };
    // A status of 0 forces no failure, so that case is refused only because streaming is on. The
    // message ends with the streaming reason or with a bare full stop.
    const Refusal refusals[] = {
        {true, 0, ", Audio Streaming is in progress."},
        {false, 5, "."},
    };
    for (const Setting& setting : settings) {
        for (const Refusal& refusal : refusals) {
            const QString text = QString::fromUtf8(setting.failed) + refusal.reason;
            SCOPED_TRACE(text.toStdString());
            m_messages.clear();
            m_sim.SetStreaming(refusal.streaming);
            // The forced status is set before CreatePage, so it applies to the apply request that
            // follows.
            if (refusal.status != 0) m_sim.Fail(setting.request, refusal.status);
            CreatePage();
            PickNext(setting.combo);
            Click(setting.apply);
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0].owner, m_page.get());
            EXPECT_EQ(m_messages[0].caption, "Error");
            EXPECT_EQ(m_messages[0].text, text);
            EXPECT_FALSE(Enabled(setting.apply));
            setting.expectDriversSetting();
            // Streaming is switched off again so the next combination starts from a driver that
            // accepts changes.
            m_sim.SetStreaming(false);
        }
    }
}

TEST_F(SyncPageTest, TheErrorIsAWarningBoxWithOneOkButtonOwnedByThePage) {
    m_sim.SetStreaming(true);
    CreatePage(/*answerMessages=*/false);
    PickNext(ctl_id::kSampleRate);
    bool seen = false;
    // The handler accepts the box from inside the modal loop. Without that, Click would block, and
    // the seen flag proves the box was actually shown.
    zeltest::AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->windowTitle(), "Error");
        EXPECT_EQ(box->text(), "Select Sample Rate failed, Audio Streaming is in progress.");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        // The page, not the host window or the application, owns the box.
        EXPECT_EQ(box->parentWidget(), m_page.get());
        box->accept();
    });
    Click(ctl_id::kApplySampleRate);
    EXPECT_TRUE(seen);
}

// Each failed read disables only the controls it feeds, and no error box appears. The clock-master
// case shows that a failed clock-master read leaves the mode radios enabled.
TEST_F(SyncPageTest, FailedReadsDisableTheirControlsWithoutAMessage) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> failing;
        bool modeRadios, clockMasterRadios, rates, sources;
    };
    const Case cases[] = {
        {"everything",
         {IOCTL_GET_RATE_SELECTION_MODE, IOCTL_GET_CLOCK_MASTER, IOCTL_GET_SAMPLE_RATE_INFO,
          IOCTL_GET_DEVICE_LIST},
         false,
         false,
         false,
         false},
        // A failed clock-master read leaves the mode radios alone.
        {"clock master", {IOCTL_GET_CLOCK_MASTER}, true, false, true, true},
        {"rate record", {IOCTL_GET_SAMPLE_RATE_INFO}, true, true, false, true},
        {"a device's sources", {IOCTL_GET_SYNC_MODE_INFO}, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        // Every request in the case's list is forced to fail before the page is built, so its
        // first load meets the failures.
        for (std::uint32_t code : c.failing) m_sim.Fail(code, 31, 0);
        CreatePage();
        EXPECT_EQ(Enabled(ctl_id::kManualMode), c.modeRadios);
        EXPECT_EQ(Enabled(ctl_id::kSampleRate), c.rates);
        EXPECT_EQ(Enabled(ctl_id::kClockSource), c.sources);
        EXPECT_EQ(Enabled(ctl_id::kPcClockMaster), c.clockMasterRadios);
        EXPECT_EQ(Enabled(ctl_id::kDeviceClockMaster), c.clockMasterRadios);
        // A failed read also leaves its combo empty rather than holding earlier or partial
        // entries.
        if (!c.rates) {
            EXPECT_EQ(Combo(ctl_id::kSampleRate)->count(), 0);
        }
        if (!c.sources) {
            EXPECT_EQ(Combo(ctl_id::kClockSource)->count(), 0);
        }
        for (int id : {ctl_id::kApplySampleRate, ctl_id::kApplyClockSource, ctl_id::kApplyRateMode,
                       ctl_id::kApplyClockMaster})
            EXPECT_FALSE(Enabled(id)) << ctl_id::Name(id);
        EXPECT_TRUE(m_messages.empty());
        // Faults are cleared so the next case's failures are the only ones in effect.
        m_sim.ClearFaults();
    }
}

TEST_F(SyncPageTest, CountsBeyondTheRecordsAndAnUnterminatedNameAreReadWithinTheRecord) {
    _SAMPLE_RATE_INFO rates{};
    // CurrentRate is 64000, the eighth rate filled below (8000 * (7 + 1)), so the last usable
    // entry is the one selected.
    rates.CurrentRate = 8000 * 8;
    rates.RateCount = 0xFFFFFFFFu;
    for (std::uint32_t i = 0; i < ZIVU_MAX_RATES; ++i) rates.Rates[i] = 8000 * (i + 1);
    m_sim.Answer(IOCTL_GET_SAMPLE_RATE_INFO, Bytes(rates));

    // Each device answers for itself; the first record is the one the page shows.
    auto sources = std::make_unique<_DEVICE_SYNC_MODE_INFO>();
    std::memset(sources.get(), 0, sizeof *sources);
    // Sources 0 to 15 receive ids 100 to 115 and names "Source 0" and up, written with snprintf so
    // each name fits its field.
    sources->SourceCount = 17;
    for (std::uint32_t i = 0; i < ZIVU_MAX_SOURCES; ++i) {
        sources->Sources[i].SourceId = 100 + i;
        std::snprintf(sources->Sources[i].SourceName, ZIVU_NAME_SIZE, "Source %u", i);
    }
    std::memset(sources->Sources[15].SourceName, 'X', ZIVU_NAME_SIZE);  // no terminating zero
    // The current source is the entry with the unterminated name, so the selection must match
    // entry 15 despite that name.
    sources->CurrentSource = sources->Sources[15];
    m_sim.Answer(IOCTL_GET_SYNC_MODE_INFO, Bytes(*sources));

    CreatePage();
    // The 0xFFFFFFFF rate count and the 17 source count are held to 8 and 16. The 40-byte name is
    // read whole, without a terminator.
    EXPECT_EQ(Combo(ctl_id::kSampleRate)->count(), 8);
    EXPECT_EQ(Combo(ctl_id::kSampleRate)->currentText(), "64.0 kHz");
    EXPECT_EQ(Combo(ctl_id::kClockSource)->count(), 16);
    EXPECT_EQ(Combo(ctl_id::kClockSource)->itemText(15), QString(40, QLatin1Char('X')));
    EXPECT_EQ(Combo(ctl_id::kClockSource)->currentIndex(), 15);
}

// In automatic mode the rate combo is disabled. Switching to manual sends SET_RATE_SELECTION_MODE,
// then re-reads the rates and the mode, which is what enables the rate combo again.
TEST_F(SyncPageTest, TheHiddenModeAndClockMasterAppliesSwitchTheDriver) {
    m_sim.Mutate([](simdriver::SimState& s) { s.rateSelectionMode = 1; });
    CreatePage();
    ASSERT_FALSE(Enabled(ctl_id::kSampleRate));
    Control<QRadioButton>(ctl_id::kManualMode).click();
    Click(ctl_id::kApplyRateMode);
    EXPECT_EQ(RequestCodes(), (Codes{IOCTL_SET_RATE_SELECTION_MODE, IOCTL_GET_SAMPLE_RATE_INFO,
                                     IOCTL_GET_RATE_SELECTION_MODE}));
    EXPECT_EQ(DriverState().rateSelectionMode, 0u);
    EXPECT_TRUE(Enabled(ctl_id::kSampleRate));
    EXPECT_FALSE(Enabled(ctl_id::kApplyRateMode));

    // The clock-master radios are hidden, but clicking them programmatically still sets the
    // driver's clock master to 1.
    Control<QRadioButton>(ctl_id::kDeviceClockMaster).click();
    Click(ctl_id::kApplyClockMaster);
    EXPECT_EQ(DriverState().clockMaster, 1u);  // reserved words went back as read
    EXPECT_FALSE(Enabled(ctl_id::kApplyClockMaster));
}

TEST_F(SyncPageTest, ControlsCarryIdsAndDistinctNames) {
    CreatePage();
    QStringList names;
    for (int id :
         {ctl_id::kAutomaticMode, ctl_id::kManualMode, ctl_id::kApplyRateMode, ctl_id::kSampleRate,
          ctl_id::kApplySampleRate, ctl_id::kClockSource, ctl_id::kApplyClockSource,
          ctl_id::kPcClockMaster, ctl_id::kDeviceClockMaster, ctl_id::kApplyClockMaster})
        names << Control<QWidget>(id).accessibleName();
    // Ten controls and ten names left after removing duplicates means each accessible name is
    // distinct.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 10);
    EXPECT_EQ(Control<QWidget>(ctl_id::kSampleRate).accessibleName(), "Sampling rate");
    EXPECT_EQ(Control<QWidget>(ctl_id::kApplySampleRate).accessibleName(), "Apply sampling rate");
    EXPECT_EQ(Control<QWidget>(ctl_id::kApplyClockSource).accessibleName(), "Apply clock source");
    // Neither combo is editable, so only the driver's rates and sources can be chosen.
    EXPECT_FALSE(Combo(ctl_id::kSampleRate)->isEditable());
    EXPECT_FALSE(Combo(ctl_id::kClockSource)->isEditable());
}

}  // namespace
