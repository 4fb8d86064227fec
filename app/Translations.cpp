#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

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
    // Ours are built into the program.
    return Install(locale, QStringLiteral("zel-usb-cpl"), {QStringLiteral(":/i18n")});
}
