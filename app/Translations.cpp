#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "zel/InstallDirs.h"

namespace {

// Installed beside the program as <prefix>/<datadir>/zel-usb-cpl/translations; found
// relative to the binary so that any prefix works.
QString InstalledTranslationsDir() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" ZEL_BIN_TO_TRANSLATIONS);
}

bool Install(const QLocale& locale, const QString& name, const QStringList& dirs) {
    for (const QString& dir : dirs) {
        auto translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, name, QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

}  // namespace

bool InstallTranslations(const QLocale& locale) {
    // Qt's own texts (OK, Cancel, Yes, No in the standard buttons), where installed.
    Install(locale, QStringLiteral("qtbase"), {QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
    return Install(locale, QStringLiteral("zel-usb-cpl"),
                   {InstalledTranslationsDir(), QStringLiteral(":/i18n")});
}
