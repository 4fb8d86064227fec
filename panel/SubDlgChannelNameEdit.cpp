/*
 * Sets up the shared name editor for a channel record: channel texts and ids, the ChannelName
 * field with its whole size as the limit, and a window with title, system menu and close button.
 */
#include "SubDlgChannelNameEdit.h"

#include "ControlIds.h"

namespace {
CNameEditDialog::Texts ChannelNameTexts() {
    // In the order of the Texts members: caption, label, label id, edit id, edit name, OK
    // description, Cancel name.
    return {QObject::tr("Edit Channel Name"),
            QObject::tr("&Channel name"),
            ctl_id::kChannelNameLabel,
            ctl_id::kChannelNameEdit,
            QObject::tr("Channel name"),
            QObject::tr("Store channel name"),
            QObject::tr("Cancel renaming the channel")};
}
}  // namespace

CSubDlgChannelNameEdit::CSubDlgChannelNameEdit(_ZEL_USB_CHANNEL_PROPERTIES* properties,
                                               QWidget* parent)
    : CNameEditDialog(
          properties->ChannelName, sizeof properties->ChannelName, ChannelNameTexts(),
          Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
          parent) {
    setObjectName(ctl_id::ObjectName(ctl_id::kChannelNameDialog));
}
