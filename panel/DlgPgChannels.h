// The channels page, for inputs or outputs: each channel with its device's name, its own
// name and the name ASIO hosts show; renames channels and switches whether the ASIO
// display names include the device name (one driver setting shown on both pages).
#pragma once

#include <QString>
#include <vector>

#include "DialogPage.h"
#include "ListCtrlEx.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgPgChannels : public CDialogPage {
    Q_OBJECT
public:
    explicit CDlgPgChannels(bool outputs, CDrv& drv = theDrv, QWidget* parent = nullptr);

    // Reads this direction's channels again and, once built, rebuilds the rows, keeping
    // the selected position; a channel whose device cannot be read gets no row.
    void Reload() override;
    // Fills the ASIO display name column from the names shown in each row.
    void ComposeAsioDisplayNames();
    void UpdateSelection();
    // Renames the channel at `index` of this page's channel array through the name dialog.
    void EditChannelName(int index);
    // Puts m_IncludeDeviceNameChecked and m_HardwareName into their controls.
    void UpdateData();
    // Shows the include-device-name setting as changed elsewhere: the box and the ASIO
    // display names (in the rows held for a page not built yet); no request.
    void SetIncludeDeviceName(bool include);
    bool IncludeDeviceName() const { return m_IncludeDeviceNameChecked; }
    bool IsOutputs() const { return m_Outputs; }

    // The model's input or output channels, after m_Outputs.
    CChannelArray& Channels() const;

protected:
    void OnLoadData() override;
    void OnBuildControls() override;

private:
    void BuildControls();
    // Puts the rows the last reload read into the list, keeping the selected position.
    void ShowRows();
    void OnIncludeDeviceNameClicked();
    void OnListItemChanged();
    void OnListDblClk();
    void OnEditNameClicked();

    QCheckBox* m_IncludeDeviceNameCheck = nullptr;
    QLineEdit* m_HardwareNameEdit = nullptr;
    QLabel* m_HardwareNameLabel = nullptr;
    QPushButton* m_EditNameButton = nullptr;
    CListCtrlEx* m_List = nullptr;
    bool m_IncludeDeviceNameChecked = false;
    QString m_HardwareName;
    std::vector<ListRow> m_rows;  // as the last reload read them
    bool m_Outputs;
};
