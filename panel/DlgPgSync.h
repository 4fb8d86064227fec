// The synchronisation page: rate selection mode, sampling rate, clock source, and the
// clock master, which the page loads and sets in controls that it keeps hidden.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "DialogPage.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class DlgPgSync : public CDialogPage {
    Q_OBJECT
public:
    // Shows an error to the user: a warning box with one OK button, owned by `owner`. Replaceable
    // so that tests can see the message without a modal loop.
    using ErrorBox =
        std::function<void(QWidget* owner, const QString& caption, const QString& text)>;

    explicit DlgPgSync(CDrv& drv = theDrv, QWidget* parent = nullptr);

    // Reads mode, clock master, rates and clock sources again; once built, shows them and
    // disables every Apply.
    void Reload() override;

    void SetErrorBox(ErrorBox box) { m_errorBox = std::move(box); }
    static void ShowWarningBox(QWidget* owner, const QString& caption, const QString& text);

    int GetRateModeIndex() const { return m_RateModeIndex; }
    int GetClockMasterIndex() const { return m_ClockMasterIndex; }

protected:
    void OnLoadData() override;
    void OnBuildControls() override;

private:
    void BuildControls();
    void LoadRateSelectionMode();
    void LoadClockMaster();
    void LoadSampleRates();
    void LoadClockSources();
    // Loads the rates again and, once built, shows them.
    void FillSampleRates();
    void FillClockSources();
    void ShowSampleRates();
    void ShowClockSources();
    // Puts the loaded state into the controls, every Apply off.
    void ShowAll();
    // Tells the other pages when the model's rate is no longer `before`.
    void NoteRateChange(std::uint32_t before);
    void PushRadios();
    void ReadRadios();
    void ShowError(const QString& text);
    // Disables the Apply either way. A refused change reads the driver's choice back into
    // its list (`reread`) and tells the user, naming streaming apart from other failures.
    void ReportApplyResult(std::uint32_t status, QPushButton* apply,
                           const std::function<void()>& reread, const QString& streamingText,
                           const QString& failedText);

    void OnApplySampleRate();
    void OnApplyClockSource();
    void OnApplyRateSelectionMode();
    void OnApplyClockMaster();

    int m_RateModeIndex = -1;     // 0 automatic, 1 manual, -1 none
    int m_ClockMasterIndex = -1;  // 0 PC, 1 device, -1 none
    // What the two lists show, as the last load left them.
    struct ListState {
        std::vector<QString> texts;
        std::vector<std::uint32_t> values;
        std::uint32_t current = 0;
        bool enabled = true;
    };
    ListState m_rates;
    ListState m_sources;
    ErrorBox m_errorBox = &DlgPgSync::ShowWarningBox;

    QRadioButton* m_automaticRadio = nullptr;  // hidden
    QRadioButton* m_manualRadio = nullptr;
    QPushButton* m_applyModeButton = nullptr;  // hidden
    QComboBox* m_rateCombo = nullptr;
    QPushButton* m_applyRateButton = nullptr;
    QComboBox* m_sourceCombo = nullptr;
    QPushButton* m_applySourceButton = nullptr;
    QGroupBox* m_clockMasterGroup = nullptr;          // hidden
    QRadioButton* m_pcMasterRadio = nullptr;          // hidden
    QRadioButton* m_deviceMasterRadio = nullptr;      // hidden
    QPushButton* m_applyClockMasterButton = nullptr;  // hidden
};
