// The About box: product title, the panel's version and, when the driver answers, the
// driver interface and driver versions, read anew each time the box opens.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

#include "wire/ZivuUsbRecords.h"

// The box's text for a version request that ended with `status`, translated; `info` is
// looked at only when the status is 0. Versions are printed as they are, not as numbers
// of the user's locale.
QString AboutText(const QString& title, std::uint32_t status, const _DRIVER_VERSION_INFO& info);

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // The program's version, the one of --version and the package.
    static const char* const kProgramVersion;

    explicit CAboutDlg(QWidget* parent = nullptr);

    QString m_strText;
};
