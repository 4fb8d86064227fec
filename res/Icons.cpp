#include "Icons.h"

#include <QFile>

// The resources live in a static library: referencing their initialiser here keeps the
// linker from dropping them. (Q_INIT_RESOURCE must not stand inside a namespace.)
static void InitIconResources() {
    static const bool done = [] {
#ifdef ZEL_ICONS_PNG
        Q_INIT_RESOURCE(icons_png);
#else
        Q_INIT_RESOURCE(icons);
#endif
        return true;
    }();
    (void)done;
}

QIcon AppIcon(unsigned id) {
    InitIconResources();
    const QString svg = QStringLiteral(":/icons/%1.svg").arg(id);
    if (QFile::exists(svg)) return QIcon(svg);
    // Builds without an SVG icon engine carry renderings at fixed sizes instead.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString png = QStringLiteral(":/icons/%1-%2.png").arg(id).arg(size);
        if (QFile::exists(png)) icon.addFile(png, QSize(size, size));
    }
    return icon;
}
