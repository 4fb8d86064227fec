#include "AboutDlg.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "driver/Drv.h"
#include "panel/ControlIds.h"
#include "panel/DialogUnits.h"
#include "res/Icons.h"
#include "res/StringTable.h"
#include "zel/Version.h"

const char* const CAboutDlg::kProgramVersion = ZEL_VERSION;

QString AboutText(const QString& title, std::uint32_t status, const _DRIVER_VERSION_INFO& info) {
    const QString version =
        CAboutDlg::tr("Version %1").arg(QLatin1String(CAboutDlg::kProgramVersion));
    const QString closing = CAboutDlg::tr("Copyright (c) 2026 The zel-usb-cpl developers");
    if (status != 0) return QStringLiteral("%1: %2\n\n\n%3").arg(title, version, closing);
    // The build number is unsigned on the wire; printing it signed would show builds
    // above 2^31 as negative numbers.
    const QString interfaceVersion = QStringLiteral("%1.%2")
                                         .arg(unsigned{info.InterfaceMajor})
                                         .arg(unsigned{info.InterfaceMinor});
    const QString driverVersion = QStringLiteral("%1.%2.%3")
                                      .arg(unsigned{info.DriverMajor})
                                      .arg(unsigned{info.DriverMinor})
                                      .arg(unsigned{info.DriverBuild});
    return QStringLiteral("%1: %2\n\n - %3\n\n - %4\n\n%5")
        .arg(title, version, CAboutDlg::tr("Driver Interface Version %1").arg(interfaceVersion),
             CAboutDlg::tr("Driver Version %1").arg(driverVersion), closing);
}

// Template 100: 270 by 121 dialog units, converted with the box's own font so that the
// text keeps its room at any font size.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    _DRIVER_VERSION_INFO info{};
    const std::uint32_t status = theDrv.GetDriverVersion(info);
    m_strText = AboutText(LoadStringId(ids::IDS_TITLE), status, info);

    setObjectName(ctl_id::ObjectName(ctl_id::kAboutDialog));
    setWindowTitle(tr("About Control Panel"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Modal to the frame only: the tray icon and its menu (Quit) stay usable.
    setWindowModality(Qt::WindowModal);
    const DialogUnits units(font());

    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon(128).pixmap(32, 32));
    icon->setGeometry(QRect(units.Point(11, 17), QSize(32, 32)));

    auto* text = new QLabel(this);
    text->setObjectName(ctl_id::ObjectName(ctl_id::kAboutText));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setText(m_strText);
    // The template's place, grown where a font's lines need more than its 211 by 81 units.
    QRect textRect = units.Rect(52, 19, 211, 81);
    textRect.setSize(textRect.size().expandedTo(text->sizeHint()));
    text->setGeometry(textRect);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(ctl_id::ObjectName(ctl_id::kOk));
    // Named as shown, so that a user of speech control can say what they see.
    ok->setAccessibleName(tr("OK"));
    ok->setAccessibleDescription(tr("Close the About box"));
    ok->setDefault(true);
    // Centred under the text, a few units below it.
    QRect okRect(QPoint(0, textRect.bottom() + 1 + units.Y(4)),
                 units.Size(50, 14).expandedTo(ok->sizeHint()));
    const int width = std::max(units.X(270), textRect.right() + 1 + units.X(7));
    okRect.moveLeft((width - okRect.width()) / 2);
    ok->setGeometry(okRect);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(width, std::max(units.Y(121), okRect.bottom() + 1 + units.Y(7)));
}
