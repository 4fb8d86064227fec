#include "Icons.h"

#include <QFile>
#include <utility>

#include "RenderedIconEngine.h"

// The resources live in a static library: referencing their initialiser here keeps the
// linker from dropping them. (Q_INIT_RESOURCE must not stand inside a namespace.)
static void InitIconResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(icons_png);
#ifndef ZEL_ICONS_PNG
        Q_INIT_RESOURCE(icons);
#endif
        return true;
    }();
    (void)done;
}

QIcon AppIcon(unsigned id) {
    InitIconResources();
    // The renderings serve the sizes they have; the SVG, where the build carries it, is
    // loaded only for another size (a tray or a screen scale that asks for one).
    QString svg = QStringLiteral(":/icons/%1.svg").arg(id);
    if (!QFile::exists(svg)) svg.clear();
    // With an SVG at hand the largest rendering stays unused: every size an icon offers
    // goes into the X window icon, read and sent with each window made.
    const int largest = svg.isEmpty() ? 256 : 128;
    QList<CRenderedIconEngine::Rendering> renderings;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QString png = QStringLiteral(":/icons/%1-%2.png").arg(id).arg(side);
        if (side <= largest && QFile::exists(png))
            renderings.append({QSize(side, side), std::move(png)});
    }
    if (renderings.isEmpty() && svg.isEmpty()) return QIcon();
    return QIcon(new CRenderedIconEngine(std::move(renderings), std::move(svg)));
}
