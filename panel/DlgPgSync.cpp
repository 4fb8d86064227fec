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

DlgPgSync::DlgPgSync(CDrv& drv, QWidget* parent) : CDialogPage(ctl_id::kSyncPage, drv, parent) {}

void DlgPgSync::OnInitDialog() {
    BuildControls();
    Reload();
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

void DlgPgSync::PushRadios() {
    CheckRadioIndex(m_automaticRadio, m_manualRadio, m_RateModeIndex);
    CheckRadioIndex(m_pcMasterRadio, m_deviceMasterRadio, m_ClockMasterIndex);
}

void DlgPgSync::ReadRadios() {
    m_RateModeIndex = CheckedRadioIndex(m_automaticRadio, m_manualRadio);
    m_ClockMasterIndex = CheckedRadioIndex(m_pcMasterRadio, m_deviceMasterRadio);
}

void DlgPgSync::SelectModeRadio(int index) {
    m_RateModeIndex = index;
    PushRadios();
    EnablePair(m_automaticRadio, m_manualRadio, index >= 0);
}

void DlgPgSync::SelectClockMasterRadio(int index) {
    m_ClockMasterIndex = index;
    PushRadios();
    EnablePair(m_pcMasterRadio, m_deviceMasterRadio, index >= 0);
}

void DlgPgSync::LoadRateSelectionMode() {
    if (Drv().GetRateSelectionMode(Drv().m_RateSelectionMode) == 0) {
        SelectModeRadio(ModeIndexFromValue(Drv().m_RateSelectionMode));
    } else {
        SelectModeRadio(-1);
    }
}

void DlgPgSync::LoadClockMaster() {
    if (Drv().GetClockMaster(Drv().m_ClockMaster) == 0) {
        SelectClockMasterRadio(ClockMasterIndexFromValue(Drv().m_ClockMaster.ClockMaster));
    } else {
        SelectClockMasterRadio(-1);
    }
}

void DlgPgSync::FillSampleRates() {
    m_rateCombo->clear();
    if (Drv().GetSampleRateInfo(Drv().m_SampleRateInfo) != 0) {
        m_rateCombo->setEnabled(false);
        return;
    }
    // The mode decides whether the rate is chosen here; it may have changed since.
    if (Drv().GetRateSelectionMode(Drv().m_RateSelectionMode) != 0) {
        SelectModeRadio(-1);
        return;
    }
    const _SAMPLE_RATE_INFO& info = Drv().m_SampleRateInfo;
    const std::uint32_t count = UsableRateCount(info);
    for (std::uint32_t i = 0; i < count; ++i) {
        m_rateCombo->addItem(RateText(info.Rates[i]), QVariant::fromValue(info.Rates[i]));
    }
    if (m_rateCombo->count() == 0) {
        m_rateCombo->setEnabled(false);
        return;
    }
    // In automatic mode, and in a mode the page does not know, the driver picks the rate.
    m_rateCombo->setEnabled(Drv().m_RateSelectionMode == 0);
    m_rateCombo->setCurrentIndex(m_rateCombo->findData(QVariant::fromValue(info.CurrentRate)));
}

void DlgPgSync::FillClockSources() {
    m_sourceCombo->clear();
    if (Drv().LoadSyncModes() != 0 || Drv().m_SyncModes.IsEmpty()) {
        m_sourceCombo->setEnabled(false);
        return;
    }
    // The page shows and changes the first device's sources.
    const _DEVICE_SYNC_MODE_INFO& info = *Drv().m_SyncModes.GetAt(0);
    const std::uint32_t count = UsableSourceCount(info);
    for (std::uint32_t i = 0; i < count; ++i) {
        m_sourceCombo->addItem(SourceNameText(info.Sources[i]),
                               QVariant::fromValue(info.Sources[i].SourceId));
    }
    if (m_sourceCombo->count() == 0) {
        m_sourceCombo->setEnabled(false);
        return;
    }
    m_sourceCombo->setEnabled(true);
    m_sourceCombo->setCurrentIndex(
        m_sourceCombo->findData(QVariant::fromValue(info.CurrentSource.SourceId)));
}

void DlgPgSync::Reload() {
    LoadRateSelectionMode();
    LoadClockMaster();
    FillSampleRates();
    FillClockSources();
    m_applyClockMasterButton->setEnabled(false);
    m_applyRateButton->setEnabled(false);
    m_applyModeButton->setEnabled(false);
    m_applySourceButton->setEnabled(false);
}

void DlgPgSync::ShowError(const QString& text) {
    if (m_errorBox) m_errorBox(this, tr("Error"), text);
}

void DlgPgSync::ShowWarningBox(QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::WindowModal);  // the tray icon and its menu stay usable
    box.exec();
}

void DlgPgSync::ReportApplyResult(std::uint32_t status, QPushButton* apply,
                                  const std::function<void()>& reread, const QString& streamingText,
                                  const QString& failedText) {
    apply->setEnabled(false);
    if (status == 0) return;
    // The list would otherwise go on showing a choice the driver does not run.
    reread();
    ShowError(status == ZIVU_STATUS_STREAMING ? streamingText : failedText);
}

void DlgPgSync::OnApplySampleRate() {
    const int index = m_rateCombo->currentIndex();
    if (index < 0) return;
    bool ok = false;
    const std::uint32_t rate = m_rateCombo->itemData(index).toUInt(&ok);
    if (!ok) return;
    ReportApplyResult(
        SelectSampleRate(Drv(), rate), m_applyRateButton, [this] { FillSampleRates(); },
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
    _DEVICE_SYNC_MODE_INFO* info = Drv().m_SyncModes.GetAt(0);
    if (info == nullptr) {
        m_sourceCombo->setEnabled(false);
        m_applySourceButton->setEnabled(false);
        return;
    }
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
    // The mode switches to the other of its two values.
    const std::uint32_t mode = Drv().m_RateSelectionMode == 0 ? 1 : 0;
    Drv().m_RateSelectionMode = mode;
    if (Drv().SetRateSelectionMode(mode) == 0) {
        m_applyModeButton->setEnabled(false);
        FillSampleRates();
    }
}

void DlgPgSync::OnApplyClockMaster() {
    ReadRadios();
    Drv().m_ClockMaster.ClockMaster = m_ClockMasterIndex == 0 ? 0 : 1;
    if (Drv().SetClockMaster(Drv().m_ClockMaster) == 0) m_applyClockMasterButton->setEnabled(false);
}
