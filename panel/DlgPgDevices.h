// The devices page: lists the connected devices with name and serial number, lets the
// user reorder them (stored as the ranking on Apply) and rename them.
#pragma once

#include <QString>
#include <vector>

#include "DialogPage.h"
#include "ListCtrlEx.h"

class QLabel;
class QPushButton;

class CDlgPgDevices : public CDialogPage {
    Q_OBJECT
public:
    explicit CDlgPgDevices(CDrv& drv = theDrv, QWidget* parent = nullptr);

    // Reads the devices again and, once built, rebuilds the rows, keeping the selected
    // position.
    void Reload() override;
    void UpdateButtons();
    // Moves a row one place; the new order reaches the driver only on Apply.
    void MoveDevice(int row, bool up);
    // Renames the device at `index` of the model's devices through the name dialog.
    void EditDeviceName(int index);

protected:
    void OnLoadData() override;
    void OnBuildControls() override;

private:
    void BuildControls();
    // Puts the rows the last reload read into the list, keeping the selected position.
    void ShowRows();
    void OnListItemChanged();
    void OnListDblClk();
    void OnEditNameClicked();
    void OnUpClicked();
    void OnDownClicked();
    void OnApplyClicked();

    // Inserts the row of record `index` at `row`; false when the index designates no record.
    // The texts and value of the row that shows `device`, the record at `index`.
    static ListRow DeviceRow(const _ZEL_USB_DEVICE_PROPERTIES& device, int index);
    bool InsertDeviceRow(int row, int index);
    _ZEL_USB_DEVICE_PROPERTIES* DeviceAt(int index) const;

    QLabel* m_HelpLabel = nullptr;
    QPushButton* m_UpButton = nullptr;
    QPushButton* m_DownButton = nullptr;
    QPushButton* m_ApplyButton = nullptr;
    QPushButton* m_EditNameButton = nullptr;
    CListCtrlEx* m_List = nullptr;
    QString m_HelpText;
    std::vector<ListRow> m_rows;  // as the last reload read them
};
