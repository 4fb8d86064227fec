// The device and channel name dialogs: cutting, cancelling, unterminated names, ids.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <string>

#include "panel/SubDlgChannelNameEdit.h"
#include "panel/SubDlgDeviceNameEdit.h"
#include "support/PanelFixture.h"
#include "support/QtTestApp.h"
#include "wire/RecordText.h"

namespace {

// Types `text` into the open name dialog and presses the button `buttonId` (OK or Cancel).
void AnswerNameDialog(const QString& text, int buttonId, QString* shown = nullptr) {
    // The answer is queued before the dialog exists: it runs once the next modal dialog's loop
    // starts, so each test calls this before DoModal.
    zeltest::AnswerNextModal([=](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>();
        // Read before setText, so `shown` holds the text the dialog opened with, which is the
        // record's current name.
        if (shown) *shown = edit->text();
        edit->setText(text);
        zeltest::Control<QPushButton>(*dialog, buttonId).click();
    });
}

// Builds multibyte names by byte count: 20 copies of a two-byte piece make 40 bytes, one more than
// the name can keep.
std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

class NameEditDialogTest : public ::testing::Test {
protected:
    void SetUp() override { zeltest::App(); }
};

TEST_F(NameEditDialogTest, DeviceNameIsCutToThirtyNineBytesAndOnlyTheNameChanges) {
    struct Case {
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"Studio Rack", "Studio Rack"},
        {std::string(39, 'n'), std::string(39, 'n')},
        {std::string(45, 'm'), std::string(39, 'm')},
        {"", ""},
        // 20 two-byte characters: the 20th would end at byte 40 and is dropped whole.
        {Repeat("\xC3\xB6", 20), Repeat("\xC3\xB6", 19)},
    };
    for (const Case& c : cases) {
        _ZEL_USB_DEVICE_PROPERTIES record;
        // Every byte is filled with 0x5A first, so the later memcmp sees any byte the dialog
        // writes outside the new name.
        std::memset(&record, 0x5A, sizeof record);
        std::strcpy(record.DeviceName, "Old Name");
        std::strcpy(record.SerialNumber, "SN-0001");
        _ZEL_USB_DEVICE_PROPERTIES before = record;

        QString shown;
        AnswerNameDialog(QString::fromStdString(c.typed), ctl_id::kOk, &shown);
        CSubDlgDeviceNameEdit dialog(&record);
        EXPECT_EQ(dialog.DoModal(), CSubDlgDeviceNameEdit::IDOK);
        EXPECT_EQ(shown, QStringLiteral("Old Name"));
        EXPECT_EQ(FieldText(record.DeviceName), c.stored) << c.typed;
        // The last byte is NUL whatever length was typed, including the 45-byte case cut to 39.
        EXPECT_EQ(record.DeviceName[39], '\0');
        // Every byte outside the name, and the name's bytes after its NUL but the last, as before.
        std::memcpy(before.DeviceName, record.DeviceName, c.stored.size() + 1);
        before.DeviceName[39] = '\0';
        EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0) << c.typed;
    }
}

TEST_F(NameEditDialogTest, CancelLeavesTheRecordUntouched) {
    _ZEL_USB_CHANNEL_PROPERTIES record;
    // Filled with 0x33 so that a write anywhere in the record, even one byte, breaks the memcmp
    // after Cancel.
    std::memset(&record, 0x33, sizeof record);
    std::strcpy(record.ChannelName, "In 1");
    const _ZEL_USB_CHANNEL_PROPERTIES before = record;
    AnswerNameDialog(QStringLiteral("Something else"), ctl_id::kCancel);
    CSubDlgChannelNameEdit dialog(&record);
    EXPECT_EQ(dialog.DoModal(), CSubDlgChannelNameEdit::IDCANCEL);
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

TEST_F(NameEditDialogTest, UnterminatedNameIsReadWithinItsField) {
    _ZEL_USB_CHANNEL_PROPERTIES record;
    // With no NUL in ChannelName, a read past the field would run into HardwareName, which is also
    // all 'x'.
    std::memset(&record, 'x', sizeof record);  // no NUL anywhere in ChannelName
    QString shown;
    AnswerNameDialog(QStringLiteral("Kick"), ctl_id::kOk, &shown);
    CSubDlgChannelNameEdit dialog(&record);
    EXPECT_EQ(dialog.DoModal(), CSubDlgChannelNameEdit::IDOK);
    // All 40 bytes are shown, so the read stops at the field's end.
    EXPECT_EQ(shown, QString(40, QLatin1Char('x')));
    EXPECT_EQ(FieldText(record.ChannelName), "Kick");
    EXPECT_EQ(record.ChannelName[39], '\0');
    // HardwareName's first byte is untouched, so the write of "Kick" and its NUL stayed inside
    // ChannelName.
    EXPECT_EQ(record.HardwareName[0], 'x');
}

TEST_F(NameEditDialogTest, ControlsCarryTheirIdsAndDistinctAccessibleNames) {
    // The dialogs are only built, never run; their controls already exist and can be checked
    // without any modal loop.
    _ZEL_USB_DEVICE_PROPERTIES device{};
    _ZEL_USB_CHANNEL_PROPERTIES channel{};
    CSubDlgDeviceNameEdit deviceDialog(&device);
    CSubDlgChannelNameEdit channelDialog(&channel);
    struct Expect {
        QDialog* dialog;
        const char* caption;
        int label;
        int edit;
    };
    for (const Expect& e : {Expect{&deviceDialog, "Edit Device Name", ctl_id::kDeviceNameLabel,
                                   ctl_id::kDeviceNameEdit},
                            Expect{&channelDialog, "Edit Channel Name", ctl_id::kChannelNameLabel,
                                   ctl_id::kChannelNameEdit}}) {
        EXPECT_EQ(e.dialog->windowTitle(), QString::fromUtf8(e.caption));
        const QLineEdit& edit = zeltest::Control<QLineEdit>(*e.dialog, e.edit);
        // The buddy makes the label's mnemonic move focus to the edit and lets the label name it.
        EXPECT_EQ(zeltest::Control<QLabel>(*e.dialog, e.label).buddy(), &edit);
        const auto& ok = zeltest::Control<QPushButton>(*e.dialog, ctl_id::kOk);
        const auto& cancel = zeltest::Control<QPushButton>(*e.dialog, ctl_id::kCancel);
        // As the default button, OK is pressed by Enter typed in the edit.
        EXPECT_TRUE(ok.isDefault());
        EXPECT_FALSE(edit.accessibleName().isEmpty());
        EXPECT_NE(ok.accessibleName(), cancel.accessibleName());
        // Speech control presses a button by the text it shows.
        EXPECT_EQ(ok.accessibleName(), "OK");
        EXPECT_FALSE(ok.accessibleDescription().isEmpty());
    }
}

}  // namespace
