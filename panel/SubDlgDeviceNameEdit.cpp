/*
 * Sets up the shared name editor for a device record: device texts and ids, and the DeviceName
 * field with its whole size as the limit. CustomizeWindowHint keeps the title but drops the system
 * menu and close button.
 */
#include "SubDlgDeviceNameEdit.h"

#include "ControlIds.h"

namespace {
CNameEditDialog::Texts DeviceNameTexts() {
    return {QObject::tr("Edit Device Name"),
            QObject::tr("&Device name"),
            ctl_id::kDeviceNameLabel,
            ctl_id::kDeviceNameEdit,
            QObject::tr("Device name"),
            QObject::tr("Store device name"),
            QObject::tr("Cancel renaming the device")};
}
}  // namespace

// The template has a caption but no system menu, hence no close button.
CSubDlgDeviceNameEdit::CSubDlgDeviceNameEdit(_ZEL_USB_DEVICE_PROPERTIES* properties,
                                             QWidget* parent)
    : CNameEditDialog(properties->DeviceName, sizeof properties->DeviceName, DeviceNameTexts(),
                      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint, parent) {
    // The dialog takes its own id as object name, as its controls do.
    setObjectName(ctl_id::ObjectName(ctl_id::kDeviceNameDialog));
}
