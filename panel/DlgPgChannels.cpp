#include "DlgPgChannels.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "AsioDisplayName.h"
#include "ControlIds.h"
#include "ListCtrlEx.h"
#include "ListGridLines.h"
#include "RecordQString.h"
#include "SubDlgChannelNameEdit.h"
#include "res/StringTable.h"

namespace {
enum Column { kDeviceName = 0, kChannelName = 1, kAsioDisplayName = 2 };
}

CDlgPgChannels::CDlgPgChannels(bool outputs, CDrv& drv, QWidget* parent)
    : CDialogPage(ctl_id::kChannelsPage, drv, parent), m_Outputs(outputs) {}

void CDlgPgChannels::BuildControls() {
    // Made in the template's order, which is the order Tab goes through them.
    m_List = new CListCtrlEx(this);
    m_IncludeDeviceNameCheck =
        new QCheckBox(tr("I&nclude device name in\nASIO display name"), this);
    m_EditNameButton = new QPushButton(tr("&Edit Channel Name"), this);
    m_HardwareNameLabel = new QLabel(tr("&Hardware name of selected channel:"), this);
    m_HardwareNameEdit = new QLineEdit(this);
    m_List->setObjectName(ctl_id::ObjectName(ctl_id::kChannelList));
    m_List->setAccessibleName(m_Outputs ? tr("Output channels") : tr("Input channels"));
    m_IncludeDeviceNameCheck->setObjectName(ctl_id::ObjectName(ctl_id::kIncludeDeviceName));
    m_IncludeDeviceNameCheck->setAccessibleName(tr("Include device name in ASIO display names"));
    m_EditNameButton->setObjectName(ctl_id::ObjectName(ctl_id::kEditChannelName));
    m_EditNameButton->setAccessibleName(tr("Edit channel name"));
    m_EditNameButton->setAutoDefault(false);
    // The hardware name is a value: its label names it for screen readers (buddy).
    m_HardwareNameEdit->setObjectName(ctl_id::ObjectName(ctl_id::kHardwareName));
    m_HardwareNameEdit->setReadOnly(true);
    m_HardwareNameLabel->setObjectName(ctl_id::ObjectName(ctl_id::kHardwareNameLabel));
    m_HardwareNameLabel->setBuddy(m_HardwareNameEdit);

    auto* controls = new QGridLayout;
    controls->addWidget(m_IncludeDeviceNameCheck, 0, 0, 1, 2);
    controls->addWidget(m_EditNameButton, 0, 2, Qt::AlignRight | Qt::AlignTop);
    controls->addWidget(m_HardwareNameLabel, 1, 0);
    controls->addWidget(m_HardwareNameEdit, 1, 1, 1, 2);
    controls->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_List, 1);
    layout->addLayout(controls);

    connect(m_IncludeDeviceNameCheck, &QCheckBox::clicked, this,
            &CDlgPgChannels::OnIncludeDeviceNameClicked);
    connect(m_List, &CListCtrlEx::ItemChanged, this, &CDlgPgChannels::OnListItemChanged);
    connect(m_List, &CListCtrlEx::DoubleClicked, this, &CDlgPgChannels::OnListDblClk);
    connect(m_EditNameButton, &QPushButton::clicked, this, &CDlgPgChannels::OnEditNameClicked);
}

CChannelArray& CDlgPgChannels::Channels() const {
    return m_Outputs ? Drv().m_OutputChannels : Drv().m_InputChannels;
}

void CDlgPgChannels::OnLoadData() {
    // Each page reads the setting for itself; a failed read leaves the box as it was.
    CDrv& drv = Drv();
    if (drv.GetIncludeDeviceName(drv.m_IncludeDeviceName) == 0)
        m_IncludeDeviceNameChecked = drv.m_IncludeDeviceName != 0;
    Reload();
}

void CDlgPgChannels::OnBuildControls() {
    BuildControls();
    m_List->InsertColumn(kDeviceName, LoadStringId(ids::IDS_DEVICE_NAME), 160);
    m_List->InsertColumn(kChannelName, LoadStringId(ids::IDS_CHANNEL_NAME), 160);
    m_List->InsertColumn(kAsioDisplayName, LoadStringId(ids::IDS_ASIO_DISPLAY_NAME), 180);
    ShowGridLines(m_List);
    m_EditNameButton->setEnabled(false);
    ShowRows();
    ComposeAsioDisplayNames();
    UpdateData();
}

void CDlgPgChannels::Reload() {
    CChannelArray& channels = Channels();
    // When the load fails part-way the model keeps what it read, but the list is emptied.
    m_rows.clear();
    if (Drv().LoadChannels(channels, m_Outputs) == 0) {
        const int count = static_cast<int>(channels.GetSize());
        m_rows.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const _ZEL_USB_CHANNEL_PROPERTIES* channel = channels.GetAt(i);
            // Zeroed: a driver answering with fewer bytes leaves no garbage in the name.
            _ZEL_USB_DEVICE_PROPERTIES device{};
            // A left-out channel leaves no gap: the rows after it move up.
            if (Drv().GetDeviceProperties(channel->DeviceId, device) != 0) continue;
            const QString deviceName = FieldQString(device.DeviceName);
            const QString channelName = FieldQString(channel->ChannelName);
            m_rows.push_back(
                {{deviceName, channelName,
                  ComposeAsioDisplayName(deviceName, channelName, m_IncludeDeviceNameChecked)},
                 i});
        }
    }
    if (IsBuilt()) ShowRows();
}

void CDlgPgChannels::ShowRows() {
    const int selected = m_List->GetSelectedIndex();
    m_List->ReplaceItems(m_rows);
    if (selected >= 0) m_List->SelectRow(selected);
    UpdateSelection();
}

void CDlgPgChannels::ComposeAsioDisplayNames() {
    if (!IsBuilt()) return;  // no controls to fill yet
    const int rows = m_List->GetItemCount();
    for (int row = 0; row < rows; ++row)
        m_List->SetItemText(row, kAsioDisplayName,
                            ComposeAsioDisplayName(m_List->GetItemText(row, kDeviceName),
                                                   m_List->GetItemText(row, kChannelName),
                                                   m_IncludeDeviceNameChecked));
}

void CDlgPgChannels::UpdateSelection() {
    if (!IsBuilt()) return;  // no controls to fill yet
    QString text;
    const int row = m_List->GetSelectedIndex();
    const int index = row >= 0 ? m_List->GetItemData(row) : -1;
    // A row whose value no longer designates a record shows as no selection.
    const _ZEL_USB_CHANNEL_PROPERTIES* channel =
        index >= 0 ? Channels().GetAt(static_cast<std::size_t>(index)) : nullptr;
    if (channel) text = QStringLiteral(" ") + FieldQString(channel->HardwareName);
    m_EditNameButton->setEnabled(channel != nullptr);
    m_HardwareNameLabel->setEnabled(channel != nullptr);
    m_HardwareNameEdit->setEnabled(channel != nullptr);
    m_HardwareName = text;
    UpdateData();
}

void CDlgPgChannels::UpdateData() {
    if (!IsBuilt()) return;  // no controls to fill yet
    // Programmatic changes: neither emits clicked, so no handler runs.
    m_IncludeDeviceNameCheck->setChecked(m_IncludeDeviceNameChecked);
    m_HardwareNameEdit->setText(m_HardwareName);
}

void CDlgPgChannels::EditChannelName(int index) {
    const _ZEL_USB_CHANNEL_PROPERTIES* channel =
        index >= 0 ? Channels().GetAt(static_cast<std::size_t>(index)) : nullptr;
    if (!channel) return;
    // The dialog edits a copy: a reload during its modal loop may free the model's record.
    _ZEL_USB_CHANNEL_PROPERTIES copy;
    std::memcpy(&copy, channel, sizeof copy);
    QPointer<CDlgPgChannels> self(this);
    // The driver outlives the page, which may go with the view while the dialog runs.
    CDrv& drv = Drv();
    CSubDlgChannelNameEdit dialog(&copy, DialogOwner());
    if (dialog.DoModal() != CSubDlgChannelNameEdit::IDOK) return;
    drv.SetChannelProperties(copy);
    // The page may have gone with the view while the dialog ran.
    if (self) Reload();
}

void CDlgPgChannels::SetIncludeDeviceName(bool include) {
    m_IncludeDeviceNameChecked = include;
    for (ListRow& row : m_rows)
        row.texts[kAsioDisplayName] = ComposeAsioDisplayName(
            row.texts[kDeviceName], row.texts[kChannelName], m_IncludeDeviceNameChecked);
    if (!IsBuilt()) return;
    UpdateData();
    ComposeAsioDisplayNames();
}

void CDlgPgChannels::OnIncludeDeviceNameClicked() {
    CDrv& drv = Drv();
    drv.m_IncludeDeviceName = m_IncludeDeviceNameCheck->isChecked() ? 1 : 0;
    drv.SetIncludeDeviceName(drv.m_IncludeDeviceName);
    SetIncludeDeviceName(drv.m_IncludeDeviceName != 0);
    emit IncludeDeviceNameChanged(m_IncludeDeviceNameChecked);
}

void CDlgPgChannels::OnListItemChanged() { UpdateSelection(); }

void CDlgPgChannels::OnListDblClk() { OnEditNameClicked(); }

void CDlgPgChannels::OnEditNameClicked() {
    const int row = m_List->GetSelectedIndex();
    if (row >= 0) EditChannelName(m_List->GetItemData(row));
}
