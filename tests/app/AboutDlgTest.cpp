// The About box's texts, with driver versions and without, and the box itself.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/AboutDlg.h"
#include "app/App.h"
#include "driver/Drv.h"
#include "support/PanelFixture.h"
#include "support/QtTestApp.h"
#include "support/ScopedRunDir.h"
#include "support/SimDriverInProcess.h"
#include "zel/Version.h"

namespace {

const QString kTitle = "Tolvane KM-8 USB Control Panel";
// The version of --version and the package, and the copyright.
const QString kVersion = QStringLiteral("Version " ZEL_VERSION);
const QString kClosingLine = "Copyright (c) 2026 The zel-usb-cpl developers";
const QString kShort = kTitle + ": " + kVersion + "\n\n\n" + kClosingLine;

// Builds a version record; the casts narrow each int to a byte, so callers stay within 0-255.
_DRIVER_VERSION_INFO Versions(int im, int in, int dm, int dn, std::uint32_t build) {
    _DRIVER_VERSION_INFO info{};
    info.InterfaceMajor = static_cast<std::uint8_t>(im);
    info.InterfaceMinor = static_cast<std::uint8_t>(in);
    info.DriverMajor = static_cast<std::uint8_t>(dm);
    info.DriverMinor = static_cast<std::uint8_t>(dn);
    info.DriverBuild = build;
    return info;
}

// A non-zero status gives the short text whatever the record holds. A zero status adds the
// interface version as major.minor and the driver version as major.minor.build, and the build
// prints unsigned: 0x80000000 shows as 2147483648.
TEST(AboutText, ShowsTheVersionsOnlyWhenTheDriverAnswered) {
    const struct {
        std::uint32_t status;
        _DRIVER_VERSION_INFO info;
        QString interfaceVersion;
        QString driverVersion;
    } cases[] = {
        {0, Versions(2, 1, 3, 4, 56), "2.1", "3.4.56"},
        {0, Versions(2, 0, 1, 0, 0), "2.0", "1.0.0"},
        {0, Versions(255, 255, 255, 255, 0xFFFFFFFFu), "255.255", "255.255.4294967295"},
        {0, Versions(2, 9, 10, 11, 0x80000000u), "2.9", "10.11.2147483648"},
        {ZIVU_STATUS_NOT_OPEN, Versions(2, 1, 3, 4, 56), "", ""},
        {ZIVU_STATUS_WRONG_INTERFACE, {}, "", ""},
        {111 /* connection refused */, {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const QString text = AboutText(kTitle, c.status, c.info);
        if (c.status != 0) {
            EXPECT_EQ(text, kShort);
            EXPECT_EQ(text.split('\n').size(), 4);
            continue;
        }
        EXPECT_EQ(text, kTitle + ": " + kVersion + "\n\n - Driver Interface Version " +
                            c.interfaceVersion + "\n\n - Driver Version " + c.driverVersion +
                            "\n\n" + kClosingLine);
        EXPECT_EQ(text.split('\n').size(), 7);
    }
}

TEST(AboutDlg, WithoutADriverShowsTheShortTextAndClosesWithOk) {
    zeltest::ScopedRunDir runDir;
    zeltest::App();
    // Closed so the box has no driver to ask and must show the short text.
    theDrv.Close();
    QString seenText, seenTitle, seenName;
    bool okDefault = false;
    // Runs once the box is up; it records what it finds, then clicks OK so the modal call below
    // can return.
    zeltest::AnswerNextModal([&](QWidget* dialog) {
        seenName = dialog->objectName();
        seenTitle = dialog->windowTitle();
        // Looked up without the throwing helper: the box must still close if one is missing.
        auto* label = dialog->findChild<QLabel*>(ctl_id::ObjectName(ctl_id::kAboutText));
        if (label) seenText = label->text();
        auto* ok = dialog->findChild<QPushButton*>(ctl_id::ObjectName(ctl_id::kOk));
        if (ok) {
            okDefault = ok->isDefault();
            ok->click();
        }
    });
    theApp.OnAppAbout();  // modal; returns once OK was pressed
    EXPECT_EQ(seenName, ctl_id::ObjectName(ctl_id::kAboutDialog));
    EXPECT_EQ(seenTitle, "About Control Panel");
    EXPECT_EQ(seenText, kShort);
    EXPECT_TRUE(okDefault);
}

// Each CAboutDlg built by `shown` asks the driver anew, so a version changed between openings
// shows at once, and the log counts one IOCTL_GET_DRIVER_VERSION per opening.
TEST(AboutDlg, WithTheDriverShowsItsVersionsReadAnewEachTime) {
    zeltest::App();
    zeltest::SimDriverInProcess driver;
    driver.SetVersion(2, 1);
    driver.SetDriverVersion(3, 4, 56);
    ASSERT_EQ(theDrv.Open(ZIVU_DRIVER_NAME), 0u);
    // Cleared after Open, so the count below covers only the boxes.
    driver.ClearLog();
    const auto shown = [] {
        CAboutDlg dialog;
        return zeltest::Control<QLabel>(dialog, ctl_id::kAboutText).text();
    };
    EXPECT_EQ(shown(), kTitle + ": " + kVersion +
                           "\n\n - Driver Interface Version 2.1\n\n - Driver Version "
                           "3.4.56\n\n" +
                           kClosingLine);
    // A build of 4000000000 is past the signed 32-bit range and must still print in full.
    driver.SetDriverVersion(3, 5, 4000000000u);
    EXPECT_TRUE(shown().contains(" - Driver Version 3.5.4000000000\n"));
    std::size_t asked = 0;
    for (const auto& entry : driver.Log()) asked += entry.code == IOCTL_GET_DRIVER_VERSION;
    EXPECT_EQ(asked, 2u) << "the box asks the driver each time it opens";

    // Once that request fails with a non-zero status, the box falls back to the short text, as
    // AboutText does for any non-zero status.
    driver.Fail(IOCTL_GET_DRIVER_VERSION, 0xE0000047u);
    EXPECT_EQ(shown(), kShort) << "a refused request gives the short text";
    theDrv.Close();
}

}  // namespace
