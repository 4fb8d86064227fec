// The panel's translations: ours and Qt's own (standard buttons) for one locale.
#pragma once

#include <QLocale>

// Loads and installs the translators for `locale` into the application; a language we
// have no translation for leaves the English texts. The panel's own translations are
// built into the program. Returns true when the panel's own translation was found.
bool InstallTranslations(const QLocale& locale);
