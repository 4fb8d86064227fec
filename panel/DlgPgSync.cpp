/*
 * Builds a settings page for the sampling-rate selection mode, sampling rate, clock source and
 * clock master, and keeps it in step with the driver model reached through Drv(). Each setting
 * goes through two steps: Load methods ask the driver and store the result in the page's own state
 * (two radio indexes and two list states), and Show methods and PushRadios copy that state into
 * the controls once the page is built. Reload runs every load and then ShowAll, which turns each
 * Apply off. A user's click or selection turns the matching Apply back on, and its handler sends
 * one change to the driver. Refused rate and source changes re-read their list and report through
 * the replaceable error box, and every change seen in the model's current rate is emitted as
 * SampleRateChanged.
 */
#include "DlgPgSync.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ControlIds.h"
#include "PageControls.h"
#include "SyncFormat.h"
#include "driver/Drv.h"
#include "driver/SettingChanges.h"

namespace {

// Every Apply shows the same label, so the id and accessible name are what tell them apart to
// assistive tools.
QPushButton* MakeApplyButton(int id, const QString& accessibleName, QWidget* parent) {
    return MakePageButton(DlgPgSync::tr("Apply"), id, accessibleName, parent);
}

// Checks the radio of `index` in a pair, or none for -1. Exclusive radios refuse to be
// unchecked, so exclusivity is lifted while the pair is set.
void CheckRadioIndex(QRadioButton* first, QRadioButton* second, int index) {
    first->setAutoExclusive(false);
    second->setAutoExclusive(false);
    first->setChecked(index == 0);
    second->setChecked(index == 1);
    first->setAutoExclusive(true);
    second->setAutoExclusive(true);
}

// Gives -1 when neither radio is checked, which is the state CheckRadioIndex leaves for an index
// of -1.
int CheckedRadioIndex(const QRadioButton* first, const QRadioButton* second) {
    if (first->isChecked()) return 0;
    if (second->isChecked()) return 1;
    return -1;
}

void EnablePair(QWidget* first, QWidget* second, bool enable) {
    first->setEnabled(enable);
    second->setEnabled(enable);
}

}  // namespace

// Creates no controls here; OnBuildControls builds them later, and loads before that only fill the
// page's state.
DlgPgSync::DlgPgSync(CDrv& drv, QWidget* parent) : CDialogPage(ctl_id::kSyncPage, drv, parent) {}

void DlgPgSync::OnLoadData() { Reload(); }

void DlgPgSync::OnBuildControls() {
    BuildControls();
    // Shows whatever an earlier load left in the state, so data loaded before the build is not
    // lost.
    ShowAll();
}

void DlgPgSync::BuildControls() {
    auto* page = new QVBoxLayout(this);

    auto* modeGroup = new QGroupBox(tr("Sampling Rate Selection Mode"), this);
    auto* modeRow = new QHBoxLayout(modeGroup);
    m_automaticRadio = Named(new QRadioButton(tr("&Automatic Mode"), modeGroup),
                             ctl_id::kAutomaticMode, tr("Automatic Mode"));
    m_manualRadio = Named(new QRadioButton(tr("&Manual Mode"), modeGroup), ctl_id::kManualMode,
                          tr("Manual Mode"));
    m_applyModeButton = MakeApplyButton(ctl_id::kApplyRateMode,
                                        tr("Apply sampling rate selection mode"), modeGroup);
    modeRow->addWidget(m_automaticRadio);
    modeRow->addWidget(m_manualRadio);
    modeRow->addStretch(1);
    modeRow->addWidget(m_applyModeButton);
    // The driver picks the mode; the page shows it but does not offer a switch.
    m_automaticRadio->hide();
    m_applyModeButton->hide();

    auto* rateGroup = new QGroupBox(tr("Sampling &Rate"), this);
    auto* rateRow = new QHBoxLayout(rateGroup);
    m_rateCombo = Named(new QComboBox(rateGroup), ctl_id::kSampleRate, tr("Sampling rate"));
    m_applyRateButton =
        MakeApplyButton(ctl_id::kApplySampleRate, tr("Apply sampling rate"), rateGroup);
    rateRow->addWidget(m_rateCombo, 1);
    rateRow->addWidget(m_applyRateButton);

    auto* sourceGroup = new QGroupBox(tr("&Clock Source"), this);
    auto* sourceRow = new QHBoxLayout(sourceGroup);
    // A list without typing: typed text would never be read, yet an exact name would
    // select an item while the field showed something else.
    m_sourceCombo = Named(new QComboBox(sourceGroup), ctl_id::kClockSource, tr("Clock source"));
    m_applySourceButton =
        MakeApplyButton(ctl_id::kApplyClockSource, tr("Apply clock source"), sourceGroup);
    sourceRow->addWidget(m_sourceCombo, 1);
    sourceRow->addWidget(m_applySourceButton);

    m_clockMasterGroup = new QGroupBox(tr("Clock master"), this);
    auto* masterRow = new QHBoxLayout(m_clockMasterGroup);
    m_pcMasterRadio = Named(new QRadioButton(tr("PC is clock master"), m_clockMasterGroup),
                            ctl_id::kPcClockMaster, tr("PC is clock master"));
    m_deviceMasterRadio = Named(new QRadioButton(tr("Device is clock master"), m_clockMasterGroup),
                                ctl_id::kDeviceClockMaster, tr("Device is clock master"));
    m_applyClockMasterButton =
        MakeApplyButton(ctl_id::kApplyClockMaster, tr("Apply clock master"), m_clockMasterGroup);
    // They start disabled; PushRadios turns them on only once a clock master value was read.
    m_pcMasterRadio->setEnabled(false);
    m_deviceMasterRadio->setEnabled(false);
    masterRow->addWidget(m_pcMasterRadio);
    masterRow->addWidget(m_deviceMasterRadio);
    masterRow->addStretch(1);
    masterRow->addWidget(m_applyClockMasterButton);
    m_clockMasterGroup->hide();

    page->addWidget(modeGroup);
    page->addWidget(rateGroup);
    page->addWidget(sourceGroup);
    page->addWidget(m_clockMasterGroup);
    page->addStretch(1);

    // Only the user's own clicks and selections enable an Apply; refills do not.
    const auto enableOn = [](auto* control, auto signal, QPushButton* apply) {
        connect(control, signal, apply, [apply] { apply->setEnabled(true); });
    };
    enableOn(m_automaticRadio, &QRadioButton::clicked, m_applyModeButton);
    enableOn(m_manualRadio, &QRadioButton::clicked, m_applyModeButton);
    enableOn(m_pcMasterRadio, &QRadioButton::clicked, m_applyClockMasterButton);
    enableOn(m_deviceMasterRadio, &QRadioButton::clicked, m_applyClockMasterButton);
    enableOn(m_rateCombo, &QComboBox::activated, m_applyRateButton);
    enableOn(m_sourceCombo, &QComboBox::activated, m_applySourceButton);

    connect(m_applyRateButton, &QPushButton::clicked, this, [this] { OnApplySampleRate(); });
    connect(m_applySourceButton, &QPushButton::clicked, this, [this] { OnApplyClockSource(); });
    connect(m_applyModeButton, &QPushButton::clicked, this, [this] { OnApplyRateSelectionMode(); });
    connect(m_applyClockMasterButton, &QPushButton::clicked, this,
            [this] { OnApplyClockMaster(); });
}

// For example, a mode index of 1 checks Manual, unchecks Automatic and enables both, while -1
// leaves both unchecked and disabled.
void DlgPgSync::PushRadios() {
    CheckRadioIndex(m_automaticRadio, m_manualRadio, m_RateModeIndex);
    CheckRadioIndex(m_pcMasterRadio, m_deviceMasterRadio, m_ClockMasterIndex);
    // A pair without a value to show is off.
    EnablePair(m_automaticRadio, m_manualRadio, m_RateModeIndex >= 0);
    EnablePair(m_pcMasterRadio, m_deviceMasterRadio, m_ClockMasterIndex >= 0);
}

// Copies the user's checks back into the indexes before an apply uses them.
void DlgPgSync::ReadRadios() {
    m_RateModeIndex = CheckedRadioIndex(m_automaticRadio, m_manualRadio);
    m_ClockMasterIndex = CheckedRadioIndex(m_pcMasterRadio, m_deviceMasterRadio);
}

void DlgPgSync::LoadRateSelectionMode() {
    // A status of 0 means the driver filled the model's mode; any failure stores -1, which
    // PushRadios shows as an empty, disabled pair.
    m_RateModeIndex = Drv().GetRateSelectionMode(Drv().m_RateSelectionMode) == 0
                          ? ModeIndexFromValue(Drv().m_RateSelectionMode)
                          : -1;
}

void DlgPgSync::LoadClockMaster() {
    m_ClockMasterIndex = Drv().GetClockMaster(Drv().m_ClockMaster) == 0
                             ? ClockMasterIndexFromValue(Drv().m_ClockMaster.ClockMaster)
                             : -1;
}

void DlgPgSync::LoadSampleRates() {
    // Clearing first means a failed read leaves an empty list rather than stale entries.
    m_rates.texts.clear();
    m_rates.values.clear();
    const std::uint32_t before = Drv().m_SampleRateInfo.CurrentRate;
    const std::uint32_t status = Drv().GetSampleRateInfo(Drv().m_SampleRateInfo);
    // Runs before the status is checked, so any change the call made to the model's current rate
    // is reported whether or not the call succeeded.
    NoteRateChange(before);
    if (status != 0) {
        m_rates.enabled = false;
        return;
    }
    // The mode decides whether the rate is chosen here; it may have changed since. When
    // it cannot be read the list stays as enabled as it was.
    if (Drv().GetRateSelectionMode(Drv().m_RateSelectionMode) != 0) {
        m_RateModeIndex = -1;
        return;
    }
    const _SAMPLE_RATE_INFO& info = Drv().m_SampleRateInfo;
    const std::uint32_t count = UsableRateCount(info);
    for (std::uint32_t i = 0; i < count; ++i) {
        m_rates.texts.push_back(RateText(info.Rates[i]));
        m_rates.values.push_back(info.Rates[i]);
    }
    m_rates.current = info.CurrentRate;
    // The list is usable only with at least one rate and a mode in which the user picks the rate.
    m_rates.enabled = count > 0 && UserChoosesRate(Drv().m_RateSelectionMode);
}

void DlgPgSync::LoadClockSources() {
    m_sources.texts.clear();
    m_sources.values.clear();
    // A failed load or an empty device list leaves no entries and a disabled list.
    if (Drv().LoadSyncModes() != 0 || Drv().m_SyncModes.IsEmpty()) {
        m_sources.enabled = false;
        return;
    }
    // The page shows and changes the first device's sources.
    const _DEVICE_SYNC_MODE_INFO& info = *Drv().m_SyncModes.GetAt(0);
    const std::uint32_t count = UsableSourceCount(info);
    for (std::uint32_t i = 0; i < count; ++i) {
        m_sources.texts.push_back(SourceNameText(info.Sources[i]));
        m_sources.values.push_back(info.Sources[i].SourceId);
    }
    // The current entry is kept as a source id, which ShowList matches against each item's stored
    // data.
    m_sources.current = info.CurrentSource.SourceId;
    m_sources.enabled = count > 0;
}

// For example, a rate of 48000 before and 44100 now emits SampleRateChanged(44100); an unchanged
// rate emits nothing.
void DlgPgSync::NoteRateChange(std::uint32_t before) {
    const std::uint32_t now = Drv().m_SampleRateInfo.CurrentRate;
    if (now != before) emit SampleRateChanged(now);
}

namespace {

// Refills a list from its state; the current entry only where there are entries.
void ShowList(QComboBox* combo, const std::vector<QString>& texts,
              const std::vector<std::uint32_t>& values, std::uint32_t current, bool enabled) {
    // Each item stores its value as data, and findData returns -1 when the current value is not
    // among them. For values {44100, 48000} and current 48000 the index is 1; with no match no
    // item is selected, and the Apply handlers then return early.
    combo->clear();
    for (std::size_t i = 0; i < texts.size(); ++i)
        combo->addItem(texts[i], QVariant::fromValue(values[i]));
    combo->setEnabled(enabled);
    if (!texts.empty()) combo->setCurrentIndex(combo->findData(QVariant::fromValue(current)));
}

}  // namespace

void DlgPgSync::ShowSampleRates() {
    ShowList(m_rateCombo, m_rates.texts, m_rates.values, m_rates.current, m_rates.enabled);
}

void DlgPgSync::ShowClockSources() {
    ShowList(m_sourceCombo, m_sources.texts, m_sources.values, m_sources.current,
             m_sources.enabled);
}

// The state is loaded even before the build, so a later ShowAll shows it.
void DlgPgSync::FillSampleRates() {
    LoadSampleRates();
    if (!IsBuilt()) return;
    ShowSampleRates();
    // The mode is read again with the rates; one that can no longer be read shows none.
    if (m_RateModeIndex < 0) PushRadios();
}

void DlgPgSync::FillClockSources() {
    LoadClockSources();
    if (IsBuilt()) ShowClockSources();
}

// The controls now match the driver, so no Apply has anything to send.
void DlgPgSync::ShowAll() {
    PushRadios();
    ShowSampleRates();
    ShowClockSources();
    m_applyClockMasterButton->setEnabled(false);
    m_applyRateButton->setEnabled(false);
    m_applyModeButton->setEnabled(false);
    m_applySourceButton->setEnabled(false);
}

// All four loads finish before anything is shown, so the controls are filled in one pass from a
// single consistent read.
void DlgPgSync::Reload() {
    LoadRateSelectionMode();
    LoadClockMaster();
    LoadSampleRates();
    LoadClockSources();
    if (IsBuilt()) ShowAll();
}

// An error box emptied through SetErrorBox shows nothing.
void DlgPgSync::ShowError(const QString& text) {
    if (m_errorBox) m_errorBox(this, tr("Error"), text);
}

void DlgPgSync::ShowWarningBox(QWidget* owner, const QString& caption, const QString& text) {
    // The box lives on the stack, and exec blocks until it is closed.
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::WindowModal);  // the tray icon and its menu stay usable
    box.exec();
}

void DlgPgSync::ReportApplyResult(std::uint32_t status, QPushButton* apply,
                                  const std::function<void()>& reread, const QString& streamingText,
                                  const QString& failedText) {
    // Turned off before the status is checked, so a retry needs a new selection from the user.
    apply->setEnabled(false);
    if (status == 0) return;
    // The list would otherwise go on showing a choice the driver does not run.
    reread();
    // Only ZIVU_STATUS_STREAMING gets the streaming text; every other non-zero status gets the
    // general one.
    ShowError(status == ZIVU_STATUS_STREAMING ? streamingText : failedText);
}

void DlgPgSync::OnApplySampleRate() {
    // The index is -1 when the list is empty or the current rate matched no item; toUInt reports
    // failure when the item holds no number.
    const int index = m_rateCombo->currentIndex();
    if (index < 0) return;
    bool ok = false;
    const std::uint32_t rate = m_rateCombo->itemData(index).toUInt(&ok);
    if (!ok) return;
    // Captured because SelectSampleRate may change the model's current rate, which NoteRateChange
    // then reports.
    const std::uint32_t before = Drv().m_SampleRateInfo.CurrentRate;
    const std::uint32_t status = SelectSampleRate(Drv(), rate);
    NoteRateChange(before);
    ReportApplyResult(
        status, m_applyRateButton, [this] { FillSampleRates(); },
        tr("Select Sample Rate failed, Audio Streaming is in progress."),
        tr("Select Sample Rate failed."));
}

void DlgPgSync::OnApplyClockSource() {
    const int index = m_sourceCombo->currentIndex();
    if (index < 0) {
        m_applySourceButton->setEnabled(false);
        return;
    }
    const std::uint32_t sourceId = m_sourceCombo->itemData(index).toUInt();
    // Without a first device there is nothing to apply to, so both the list and its button are
    // turned off.
    _DEVICE_SYNC_MODE_INFO* info = Drv().m_SyncModes.GetAt(0);
    if (info == nullptr) {
        m_sourceCombo->setEnabled(false);
        m_applySourceButton->setEnabled(false);
        return;
    }
    // The chosen id is mapped back to its position in the device's sources, and that position is
    // what SelectClockSource is given. An id that is no longer listed gives a negative position
    // and no call.
    const int source = FindSourceIndex(*info, sourceId);
    if (source < 0) {
        m_applySourceButton->setEnabled(false);
        return;
    }
    ReportApplyResult(
        SelectClockSource(Drv(), source), m_applySourceButton, [this] { FillClockSources(); },
        tr("Select Clock Source failed, Audio Streaming is in progress."),
        tr("Select Clock Source failed."));
}

void DlgPgSync::OnApplyRateSelectionMode() {
    ReadRadios();
    // The mode switches to the other of its two values; the model takes it once the
    // driver has.
    const std::uint32_t mode = Drv().m_RateSelectionMode == 0 ? 1 : 0;
    if (Drv().SetRateSelectionMode(mode) == 0) {
        Drv().m_RateSelectionMode = mode;
        m_applyModeButton->setEnabled(false);
        // The mode decides whether the rate list can be used, so the rates are read again.
        FillSampleRates();
    }
}

void DlgPgSync::OnApplyClockMaster() {
    ReadRadios();
    // The whole model struct is copied so that only ClockMaster changes. An index of 0 sends 0,
    // and 1 or -1 sends 1. A refusal leaves the model untouched and the Apply on, with no message.
    _CLOCK_MASTER_INFO wanted = Drv().m_ClockMaster;
    wanted.ClockMaster = m_ClockMasterIndex == 0 ? 0 : 1;
    if (Drv().SetClockMaster(wanted) == 0) {
        Drv().m_ClockMaster = wanted;
        m_applyClockMasterButton->setEnabled(false);
    }
}
