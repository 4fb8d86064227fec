// The buffer settings page: stream, ASIO and WDM buffer depths and the drop-out count.
#pragma once

#include <QString>
#include <optional>

#include "BufferDepth.h"
#include "DialogPage.h"
#include "wire/ZivuUsbRecords.h"

class QLabel;
class QPushButton;
class QSlider;
class CDepthSlider;

class CDlgPgASIOSettings : public CDialogPage {
    Q_OBJECT
public:
    explicit CDlgPgASIOSettings(CDrv& drv = theDrv, QWidget* parent = nullptr);

    // Reads the three buffer records again; once built, sets the sliders and disables
    // every Apply.
    void Reload() override;

    // Counts the ASIO and WDM depths' samples again at the rate the model now holds; no
    // request, and no Apply changes. The view calls it whenever the rate changes.
    void UpdateSampleTexts();

    // Showing and hiding the page itself starts and stops the statistics timer and
    // reloads; the main window being shown, hidden or minimised does neither.
    void setVisible(bool visible) override;

    // Id of the running statistics timer, 0 while none runs.
    int StatisticsTimerId() const { return m_Timer; }

    static constexpr int kStatisticsPeriodMs = 1000;

protected:
    void OnLoadData() override;
    void OnBuildControls() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildControls();
    // Puts the depths the last reload read onto the sliders and their labels.
    void ShowDepths();
    void SetUpHoverNote();
    void UpdateDepthLabels();
    void PushLabelTexts();
    std::uint32_t DepthToSamples(const _AUDIO_BUFFER_INFO& record) const;
    void OnShowWindow(bool shown);
    void OnStatisticsTimer();
    void OnApplyStream();
    void OnApplyAsio();
    void OnApplyWdm();

    // Where Reload put a slider and the driver's depth it stands for. A driver may run a
    // depth between the slider's steps (a buffer of 1024 frames is 21.334 ms at 48 kHz):
    // while the slider stays there, the page shows and keeps that depth, not the step.
    struct LoadedDepth {
        int position = -1;
        std::uint32_t us = 0;
    };
    std::uint32_t SliderDepth(const QSlider* slider, std::uint32_t stepUs,
                              const LoadedDepth& loaded) const;

    LoadedDepth m_streamLoaded;
    LoadedDepth m_asioLoaded;
    LoadedDepth m_wdmLoaded;
    // The slider settings the last reload computed; none for a depth it could not read.
    std::optional<SliderSetup> m_streamSetup;
    std::optional<SliderSetup> m_asioSetup;
    std::optional<SliderSetup> m_wdmSetup;
    _STREAM_BUFFER_INFO m_StreamBuffer{};
    _AUDIO_BUFFER_INFO m_AsioBuffer{};
    _AUDIO_BUFFER_INFO m_WdmBuffer{};
    const BufferScale m_AsioScale = kAudioBufferScale;
    const BufferScale m_WdmScale = kAudioBufferScale;
    int m_Timer = 0;
    bool m_initialised = false;

    QString m_dropOutsText;
    QString m_streamDepthText;
    QString m_asioDepthText;
    QString m_wdmDepthText;

    CDepthSlider* m_streamSlider = nullptr;      // 1048
    CDepthSlider* m_asioSlider = nullptr;        // 1053
    CDepthSlider* m_wdmSlider = nullptr;         // 1056
    QLabel* m_streamLabel = nullptr;             // 1050
    QLabel* m_asioLabel = nullptr;               // 1054
    QLabel* m_wdmLabel = nullptr;                // 1057
    QLabel* m_dropOutsLabel = nullptr;           // 1038
    QLabel* m_asioCaption = nullptr;             // 1059
    QPushButton* m_applyStreamButton = nullptr;  // 1051
    QPushButton* m_applyAsioButton = nullptr;    // 1035
    QPushButton* m_applyWdmButton = nullptr;     // 1055
};
