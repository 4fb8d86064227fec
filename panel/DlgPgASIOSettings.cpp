#include "DlgPgASIOSettings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "ControlIds.h"
#include "DepthSlider.h"
#include "PageControls.h"
#include "driver/Drv.h"
#include "driver/SettingChanges.h"
#include "res/StringTable.h"

namespace {

// Widest line of the hover note before it wraps, in pixels.
constexpr int kNoteWrapWidth = 180;

QLabel* MakeLabel(const QString& text, int id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (id != 0) label->setObjectName(ctl_id::ObjectName(id));
    return label;
}

CDepthSlider* MakeDepthSlider(int id, const QString& accessibleName, QWidget* parent) {
    auto* slider = Named(new CDepthSlider(parent), id, accessibleName);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setFocusPolicy(Qt::StrongFocus);
    return slider;
}

QPushButton* MakeApplyButton(int id, const QString& accessibleName, QWidget* parent) {
    return MakePageButton(CDlgPgASIOSettings::tr("Apply"), id, accessibleName, parent);
}

void ApplySetup(CDepthSlider* slider, const SliderSetup& setup, std::uint32_t stepUs) {
    slider->SetStepUs(stepUs);
    slider->setRange(setup.minimum, setup.maximum);
    slider->setTickInterval(setup.tickFrequency);
    slider->setPageStep(setup.tickFrequency);
    slider->setSingleStep(setup.singleStep);
    // setValue, unlike a user action, raises no actionTriggered: a refill enables nothing.
    slider->setValue(setup.position);
}

// Shows a depth read from the driver on its slider; without one the slider goes off and
// its text is cleared. Returns whether there was one.
bool ShowDepth(CDepthSlider* slider, const std::optional<SliderSetup>& setup, std::uint32_t stepUs,
               QString& text) {
    if (!setup) {
        slider->setEnabled(false);
        text.clear();
        return false;
    }
    ApplySetup(slider, *setup, stepUs);
    slider->setEnabled(true);
    return true;
}

// Where a slider stands while the user moves it; the value follows after the action.
int SliderPosition(const QSlider* slider) { return slider->sliderPosition(); }

}  // namespace

CDlgPgASIOSettings::CDlgPgASIOSettings(CDrv& drv, QWidget* parent)
    : CDialogPage(ctl_id::kSettingsPage, drv, parent) {}

void CDlgPgASIOSettings::OnLoadData() {
    Reload();
    m_initialised = true;
}

void CDlgPgASIOSettings::OnBuildControls() {
    BuildControls();
    ShowDepths();
    SetUpHoverNote();
}

void CDlgPgASIOSettings::BuildControls() {
    auto* page = new QVBoxLayout(this);

    auto* streamGroup = new QGroupBox(tr("Isochronous Streaming"), this);
    streamGroup->setObjectName(ctl_id::ObjectName(ctl_id::kStreamGroup));
    auto* streamGrid = new QGridLayout(streamGroup);
    m_streamSlider = MakeDepthSlider(ctl_id::kStreamSlider, tr("Stream buffer depth"), streamGroup);
    m_streamLabel = MakeLabel(QString(), ctl_id::kStreamDepthLabel, streamGroup);
    m_applyStreamButton =
        MakeApplyButton(ctl_id::kApplyStreamDepth, tr("Apply stream buffer depth"), streamGroup);
    auto* streamCaption =
        MakeLabel(tr("&Stream buffer depth:"), ctl_id::kStreamCaption, streamGroup);
    streamCaption->setBuddy(m_streamSlider);
    streamGrid->addWidget(streamCaption, 0, 0, 1, 3);
    streamGrid->addWidget(m_streamSlider, 1, 0);
    streamGrid->addWidget(m_streamLabel, 1, 1);
    streamGrid->addWidget(m_applyStreamButton, 1, 2);

    auto* audioGroup = new QGroupBox(tr("Audio Buffers"), this);
    audioGroup->setObjectName(ctl_id::ObjectName(ctl_id::kAudioGroup));
    auto* audioGrid = new QGridLayout(audioGroup);
    m_asioCaption = MakeLabel(tr("&ASIO buffer depth:"), ctl_id::kAsioCaption, audioGroup);
    m_asioSlider = MakeDepthSlider(ctl_id::kAsioSlider, tr("ASIO buffer depth"), audioGroup);
    m_asioLabel = MakeLabel(QString(), ctl_id::kAsioDepthLabel, audioGroup);
    m_applyAsioButton =
        MakeApplyButton(ctl_id::kApplyAsioDepth, tr("Apply ASIO buffer depth"), audioGroup);
    m_wdmSlider = MakeDepthSlider(ctl_id::kWdmSlider, tr("WDM sound buffer depth"), audioGroup);
    m_wdmLabel = MakeLabel(QString(), ctl_id::kWdmDepthLabel, audioGroup);
    m_applyWdmButton =
        MakeApplyButton(ctl_id::kApplyWdmDepth, tr("Apply WDM sound buffer depth"), audioGroup);
    m_asioCaption->setBuddy(m_asioSlider);
    auto* wdmCaption = MakeLabel(tr("&WDM sound buffer depth:"), ctl_id::kWdmCaption, audioGroup);
    wdmCaption->setBuddy(m_wdmSlider);
    audioGrid->addWidget(m_asioCaption, 0, 0, 1, 3);
    audioGrid->addWidget(m_asioSlider, 1, 0);
    audioGrid->addWidget(m_asioLabel, 1, 1);
    audioGrid->addWidget(m_applyAsioButton, 1, 2);
    audioGrid->addWidget(wdmCaption, 2, 0, 1, 3);
    audioGrid->addWidget(m_wdmSlider, 3, 0);
    audioGrid->addWidget(m_wdmLabel, 3, 1);
    audioGrid->addWidget(m_applyWdmButton, 3, 2);

    auto* statisticsGroup = new QGroupBox(tr("ASIO Statistics"), this);
    auto* statisticsRow = new QHBoxLayout(statisticsGroup);
    m_dropOutsLabel = MakeLabel(QString(), ctl_id::kDropOutCount, statisticsGroup);
    auto* dropOutCaption = MakeLabel(tr("Drop outs detected:"), 0, statisticsGroup);
    // Names the count for screen readers, also while it is still empty.
    dropOutCaption->setBuddy(m_dropOutsLabel);
    statisticsRow->addWidget(dropOutCaption);
    statisticsRow->addWidget(m_dropOutsLabel, 1);

    // Room for "80.0 ms" over "3840 samples" so the rows do not shift while sliding.
    for (QGridLayout* grid : {streamGrid, audioGrid}) {
        grid->setColumnStretch(0, 1);
        grid->setColumnMinimumWidth(1, 110);
    }

    page->addWidget(streamGroup);
    page->addWidget(audioGroup);
    page->addWidget(statisticsGroup);
    page->addStretch(1);

    // Any move the user makes (drag, keys, page clicks, wheel) updates the labels; the
    // end of a drag as well.
    for (QSlider* slider : {m_streamSlider, m_asioSlider, m_wdmSlider}) {
        connect(slider, &QSlider::actionTriggered, this, [this] { UpdateDepthLabels(); });
        connect(slider, &QSlider::sliderReleased, this, [this] { UpdateDepthLabels(); });
    }
    connect(m_applyStreamButton, &QPushButton::clicked, this, [this] { OnApplyStream(); });
    connect(m_applyAsioButton, &QPushButton::clicked, this, [this] { OnApplyAsio(); });
    connect(m_applyWdmButton, &QPushButton::clicked, this, [this] { OnApplyWdm(); });
}

void CDlgPgASIOSettings::SetUpHoverNote() {
    const QString note =
        tr("Note: Some applications such as ProTools 9 may round up samples to the next power "
           "of 2.");
    // A fixed-width table makes the tip wrap its text at that width.
    const QString tip = QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>")
                            .arg(kNoteWrapWidth)
                            .arg(note.toHtmlEscaped());
    for (QWidget* w : std::initializer_list<QWidget*>{m_applyAsioButton, m_asioSlider, m_asioLabel,
                                                      m_asioCaption}) {
        w->setToolTip(tip);
        // Screen readers would otherwise read the tip's markup.
        w->setAccessibleDescription(note);
    }
}

void CDlgPgASIOSettings::Reload() {
    // Asked in this order: stream, ASIO, WDM. A stream record without a step cannot be
    // shown on the slider: treated as unreadable.
    m_streamSetup =
        Drv().GetStreamBuffer(m_StreamBuffer) == 0
            ? ComputeSliderSetup(StreamBufferScale(m_StreamBuffer), m_StreamBuffer.CurrentUs)
            : std::nullopt;
    m_asioSetup = Drv().GetAsioBuffer(m_AsioBuffer) == 0
                      ? ComputeSliderSetup(m_AsioScale, m_AsioBuffer.CurrentUs)
                      : std::nullopt;
    m_wdmSetup = Drv().GetWdmBuffer(m_WdmBuffer) == 0
                     ? ComputeSliderSetup(m_WdmScale, m_WdmBuffer.CurrentUs)
                     : std::nullopt;
    if (IsBuilt()) ShowDepths();
}

void CDlgPgASIOSettings::ShowDepths() {
    const bool stream =
        ShowDepth(m_streamSlider, m_streamSetup, m_StreamBuffer.StepUs, m_streamDepthText);
    const bool asio = ShowDepth(m_asioSlider, m_asioSetup, m_AsioScale.step, m_asioDepthText);
    const bool wdm = ShowDepth(m_wdmSlider, m_wdmSetup, m_WdmScale.step, m_wdmDepthText);
    m_streamLoaded = {m_streamSlider->value(), m_StreamBuffer.CurrentUs};
    m_asioLoaded = {m_asioSlider->value(), m_AsioBuffer.CurrentUs};
    m_wdmLoaded = {m_wdmSlider->value(), m_WdmBuffer.CurrentUs};
    if (stream || asio || wdm) UpdateDepthLabels();

    m_applyStreamButton->setEnabled(false);
    m_applyAsioButton->setEnabled(false);
    m_applyWdmButton->setEnabled(false);
    // Without this, a label beside a slider that could not be read would keep showing
    // the old depth until the next statistics tick.
    PushLabelTexts();
}

void CDlgPgASIOSettings::UpdateDepthLabels() {
    const QString ms = LoadStringId(ids::IDS_MS);
    const QString samples = LoadStringId(ids::IDS_SAMPLES);

    // Each Apply compares with the depth held just before, not with the driver's: once
    // enabled it stays enabled until the next Reload, even when the slider goes back.
    const auto updateAudio = [&](QSlider* slider, _AUDIO_BUFFER_INFO& record,
                                 const BufferScale& scale, const LoadedDepth& loaded, QString& text,
                                 QPushButton* apply) {
        if (!slider->isEnabled()) return;
        const std::uint32_t previous = record.CurrentUs;
        record.CurrentUs = SliderDepth(slider, scale.step, loaded);
        text = DepthWithSamplesText(record.CurrentUs, DepthToSamples(record), ms, samples);
        if (record.CurrentUs != previous) apply->setEnabled(true);
    };
    updateAudio(m_asioSlider, m_AsioBuffer, m_AsioScale, m_asioLoaded, m_asioDepthText,
                m_applyAsioButton);
    updateAudio(m_wdmSlider, m_WdmBuffer, m_WdmScale, m_wdmLoaded, m_wdmDepthText,
                m_applyWdmButton);

    if (m_streamSlider->isEnabled()) {
        const std::uint32_t previous = m_StreamBuffer.CurrentUs;
        m_StreamBuffer.CurrentUs =
            SliderDepth(m_streamSlider, m_StreamBuffer.StepUs, m_streamLoaded);
        m_streamDepthText = DepthText(m_StreamBuffer.CurrentUs, ms);
        if (m_StreamBuffer.CurrentUs != previous) m_applyStreamButton->setEnabled(true);
    }

    PushLabelTexts();
}

std::uint32_t CDlgPgASIOSettings::SliderDepth(const QSlider* slider, std::uint32_t stepUs,
                                              const LoadedDepth& loaded) const {
    const int position = SliderPosition(slider);
    return position == loaded.position ? loaded.us : DepthFromPosition(position, stepUs);
}

void CDlgPgASIOSettings::UpdateSampleTexts() {
    // Before its controls are built the page has no texts yet: building counts them.
    if (!IsBuilt()) return;
    const QString ms = LoadStringId(ids::IDS_MS);
    const QString samples = LoadStringId(ids::IDS_SAMPLES);
    // A depth that could not be read keeps its empty text.
    if (!m_asioDepthText.isEmpty())
        m_asioDepthText =
            DepthWithSamplesText(m_AsioBuffer.CurrentUs, DepthToSamples(m_AsioBuffer), ms, samples);
    if (!m_wdmDepthText.isEmpty())
        m_wdmDepthText =
            DepthWithSamplesText(m_WdmBuffer.CurrentUs, DepthToSamples(m_WdmBuffer), ms, samples);
    PushLabelTexts();
}

void CDlgPgASIOSettings::PushLabelTexts() {
    if (!IsBuilt()) return;
    m_dropOutsLabel->setText(m_dropOutsText);
    m_streamLabel->setText(m_streamDepthText);
    m_asioLabel->setText(m_asioDepthText);
    m_wdmLabel->setText(m_wdmDepthText);
}

std::uint32_t CDlgPgASIOSettings::DepthToSamples(const _AUDIO_BUFFER_INFO& record) const {
    // The rate the model holds (the synchronisation page reads and sets it); 0 before it
    // was read. The view counts again when it changes.
    return ::DepthToSamples(record.CurrentUs, record.SampleGranularity,
                            Drv().m_SampleRateInfo.CurrentRate);
}

// Statuses are not looked at: the reload shows what the driver holds.
void CDlgPgASIOSettings::OnApplyStream() {
    SendStreamBuffer(Drv(), m_StreamBuffer);
    Reload();
}

void CDlgPgASIOSettings::OnApplyAsio() {
    SendAsioBuffer(Drv(), m_AsioBuffer);
    Reload();
}

void CDlgPgASIOSettings::OnApplyWdm() {
    SendWdmBuffer(Drv(), m_WdmBuffer);
    Reload();
}

void CDlgPgASIOSettings::setVisible(bool visible) {
    const bool wasShown = !isHidden();
    CDialogPage::setVisible(visible);
    // The page is created hidden: only show and hide after that count.
    if (m_initialised && visible != wasShown) OnShowWindow(visible);
}

void CDlgPgASIOSettings::OnShowWindow(bool shown) {
    if (shown && m_Timer == 0) {
        m_Timer = startTimer(kStatisticsPeriodMs);  // 0 when it could not be started
    } else if (!shown && m_Timer != 0) {
        killTimer(m_Timer);
        m_Timer = 0;
    }
    Reload();
    // The count is there as the page appears, not a timer period later.
    if (shown) OnStatisticsTimer();
}

void CDlgPgASIOSettings::timerEvent(QTimerEvent* event) {
    if (m_Timer != 0 && event->timerId() == m_Timer) {
        OnStatisticsTimer();
    } else {
        CDialogPage::timerEvent(event);
    }
}

void CDlgPgASIOSettings::OnStatisticsTimer() {
    _STREAM_STATISTICS statistics{};
    if (Drv().GetStreamStatistics(statistics) == 0) {
        m_dropOutsText = DropOutText(statistics.DropOutCount);
    } else {
        m_dropOutsText.clear();
    }
    PushLabelTexts();
}
