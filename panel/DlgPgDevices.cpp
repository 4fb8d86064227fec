#include "DlgPgDevices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstring>
#include <utility>
#include <vector>

#include "ControlIds.h"
#include "DeviceRanking.h"
#include "ListCtrlEx.h"
#include "ListGridLines.h"
#include "PageControls.h"
#include "RecordQString.h"
#include "SubDlgDeviceNameEdit.h"
#include "driver/Drv.h"
#include "res/StringTable.h"

CDlgPgDevices::CDlgPgDevices(CDrv& drv, QWidget* parent)
    : CDialogPage(ctl_id::kDevicesPage, drv, parent) {}

void CDlgPgDevices::BuildControls() {
    // Made in the template's order, which is the order Tab goes through them.
    m_List = new CListCtrlEx(this);
    m_EditNameButton = MakePageButton(tr("&Edit Device Name"), ctl_id::kEditDeviceName,
                                      tr("Edit device name"), this);
    m_UpButton = MakePageButton(tr("&Up"), ctl_id::kMoveDeviceUp, tr("Move device up"), this);
    m_DownButton =
        MakePageButton(tr("&Down"), ctl_id::kMoveDeviceDown, tr("Move device down"), this);
    m_ApplyButton =
        MakePageButton(tr("&Apply"), ctl_id::kApplyDeviceRanking, tr("Apply device ranking"), this);
    m_HelpLabel = new QLabel(QStringLiteral("Static"), this);
    m_List->setObjectName(ctl_id::ObjectName(ctl_id::kDeviceList));
    m_List->setAccessibleName(tr("Devices"));
    m_HelpLabel->setObjectName(ctl_id::ObjectName(ctl_id::kRankingHelp));
    m_HelpLabel->setWordWrap(true);
    m_HelpLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Showing and hiding the help must not move the buttons above it.
    QSizePolicy helpPolicy = m_HelpLabel->sizePolicy();
    helpPolicy.setRetainSizeWhenHidden(true);
    m_HelpLabel->setSizePolicy(helpPolicy);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_EditNameButton);
    buttons->addStretch(1);
    buttons->addWidget(m_UpButton);
    buttons->addWidget(m_DownButton);
    buttons->addWidget(m_ApplyButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_List, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_HelpLabel);

    connect(m_List, &CListCtrlEx::ItemChanged, this, &CDlgPgDevices::OnListItemChanged);
    connect(m_List, &CListCtrlEx::DoubleClicked, this, &CDlgPgDevices::OnListDblClk);
    connect(m_EditNameButton, &QPushButton::clicked, this, &CDlgPgDevices::OnEditNameClicked);
    connect(m_UpButton, &QPushButton::clicked, this, &CDlgPgDevices::OnUpClicked);
    connect(m_DownButton, &QPushButton::clicked, this, &CDlgPgDevices::OnDownClicked);
    connect(m_ApplyButton, &QPushButton::clicked, this, &CDlgPgDevices::OnApplyClicked);
}

void CDlgPgDevices::OnLoadData() { Reload(); }

void CDlgPgDevices::OnBuildControls() {
    BuildControls();
    m_List->InsertColumn(0, LoadStringId(ids::IDS_DEVICE_NAME), 235);
    m_List->InsertColumn(1, LoadStringId(ids::IDS_SERIAL_NUMBER), 220);
    ShowGridLines(m_List);
    m_HelpText = LoadStringId(ids::IDS_RANKING_HELP);
    m_ApplyButton->setEnabled(false);
    ShowRows();
    m_HelpLabel->setText(m_HelpText);
}

_ZEL_USB_DEVICE_PROPERTIES* CDlgPgDevices::DeviceAt(int index) const {
    return index < 0 ? nullptr : Drv().m_Devices.GetAt(static_cast<std::size_t>(index));
}

ListRow CDlgPgDevices::DeviceRow(const _ZEL_USB_DEVICE_PROPERTIES& device, int index) {
    return {{FieldQString(device.DeviceName), FieldQString(device.SerialNumber)}, index};
}

bool CDlgPgDevices::InsertDeviceRow(int row, int index) {
    const _ZEL_USB_DEVICE_PROPERTIES* device = DeviceAt(index);
    if (!device) return false;
    const ListRow texts = DeviceRow(*device, index);
    row = m_List->InsertItem(row, texts.texts.at(0));
    m_List->SetItemText(row, 1, texts.texts.at(1));
    m_List->SetItemData(row, index);
    return true;
}

void CDlgPgDevices::Reload() {
    // When the load fails part-way the model keeps what it read, but the list is emptied.
    m_rows.clear();
    if (Drv().LoadDevices() == 0) {
        const int count = static_cast<int>(Drv().m_Devices.GetSize());
        m_rows.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            if (const _ZEL_USB_DEVICE_PROPERTIES* device = DeviceAt(i))
                m_rows.push_back(DeviceRow(*device, i));
    }
    if (IsBuilt()) ShowRows();
    emit PaneTextChanged(1, DeviceCountText(Drv().m_Devices.GetSize()));
}

void CDlgPgDevices::ShowRows() {
    const int selected = m_List->GetSelectedIndex();
    m_List->ReplaceItems(m_rows);
    if (selected >= 0) m_List->SelectRow(selected);
    UpdateButtons();
}

void CDlgPgDevices::UpdateButtons() {
    if (!IsBuilt()) return;  // no rows to move or buttons to set yet
    const DeviceButtonStates states =
        DeviceButtonStatesFor(m_List->GetSelectedIndex(), m_List->GetItemCount());
    // Buttons go on before others go off: a focused button that goes off hands the focus
    // to the next enabled control, which should be its neighbour.
    const std::pair<QPushButton*, bool> buttons[] = {
        {m_EditNameButton, states.editName}, {m_UpButton, states.up}, {m_DownButton, states.down}};
    for (const auto& [button, enabled] : buttons)
        if (enabled) button->setEnabled(true);
    for (const auto& [button, enabled] : buttons)
        if (!enabled) button->setEnabled(false);
    m_HelpLabel->setVisible(states.help);
}

void CDlgPgDevices::MoveDevice(int row, bool up) {
    if (!IsBuilt()) return;  // no rows to move or buttons to set yet
    const int index = m_List->GetItemData(row);
    // A row whose value no longer designates a record stops the move untouched.
    if (!DeviceAt(index)) return;
    const int target = MoveTargetRow(row, up, m_List->GetItemCount());
    {
        // While the row is out of the list nothing is selected; the buttons must not go
        // off in between, or the focus would leave the Up or Down button just pressed.
        const QSignalBlocker quiet(m_List);
        m_List->DeleteItem(row);
        InsertDeviceRow(target, index);
        m_List->SelectRow(target);
    }
    m_ApplyButton->setEnabled(true);
    OnListItemChanged();
}

void CDlgPgDevices::EditDeviceName(int index) {
    const _ZEL_USB_DEVICE_PROPERTIES* device = DeviceAt(index);
    if (!device) return;
    // The dialog edits a copy: a reload during its modal loop may free the model's record.
    _ZEL_USB_DEVICE_PROPERTIES copy;
    std::memcpy(&copy, device, sizeof copy);
    QPointer<CDlgPgDevices> self(this);
    // The driver outlives the page, which may go with the view while the dialog runs.
    CDrv& drv = Drv();
    CSubDlgDeviceNameEdit dialog(&copy, DialogOwner());
    if (dialog.DoModal() != CSubDlgDeviceNameEdit::IDOK) return;
    drv.SetDeviceProperties(copy);
    // The page may have gone with the view while the dialog ran.
    if (!self) return;
    Reload();
    emit ChannelPagesNeedReload();
}

void CDlgPgDevices::OnListItemChanged() { UpdateButtons(); }

void CDlgPgDevices::OnListDblClk() { OnEditNameClicked(); }

void CDlgPgDevices::OnEditNameClicked() {
    const int row = m_List->GetSelectedIndex();
    if (row >= 0) EditDeviceName(m_List->GetItemData(row));
}

void CDlgPgDevices::OnUpClicked() {
    const int row = m_List->GetSelectedIndex();
    if (row >= 0) MoveDevice(row, true);
}

void CDlgPgDevices::OnDownClicked() {
    const int row = m_List->GetSelectedIndex();
    if (row >= 0) MoveDevice(row, false);
}

void CDlgPgDevices::OnApplyClicked() {
    // Check every row first, so that a broken row stops Apply before any record changes.
    std::vector<_ZEL_USB_DEVICE_PROPERTIES*> devices;
    for (int row = 0; row < m_List->GetItemCount(); ++row) {
        _ZEL_USB_DEVICE_PROPERTIES* device = DeviceAt(m_List->GetItemData(row));
        if (!device) return;
        devices.push_back(device);
    }
    for (std::size_t row = 0; row < devices.size(); ++row)
        devices[row]->Ranking = static_cast<std::uint32_t>(row);
    Drv().ApplyDevices();
    Reload();
    emit ChannelPagesNeedReload();
    m_ApplyButton->setEnabled(false);
}
