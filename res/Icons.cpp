#include "Icons.h"

#include <QDirIterator>
#include <QSet>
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

namespace {

// The names under ":/icons", listed once: a start asks for nine icons in up to eight sizes
// and two forms each.
const QSet<QString>& IconFiles() {
    static const QSet<QString> files = [] {
        InitIconResources();
        QSet<QString> names;
        for (QDirIterator it(QStringLiteral(":/icons")); it.hasNext();) {
            it.next();
            names.insert(it.fileName());
        }
        return names;
    }();
    return files;
}

}  // namespace

QIcon AppIcon(unsigned id) {
    const QSet<QString>& files = IconFiles();
    const QString stem = QString::number(id);
    const auto path = [&files](const QString& name) {
        return files.contains(name) ? QStringLiteral(":/icons/") + name : QString();
    };
    // The renderings serve the sizes they have; the SVG, where the build carries it, is
    // loaded only for another size (a tray or a screen scale that asks for one).
    QString svg = path(stem + QStringLiteral(".svg"));
    // With an SVG at hand the largest rendering stays unused: every size an icon offers
    // goes into the X window icon, read and sent with each window made.
    const int largest = svg.isEmpty() ? 256 : 128;
    QList<CRenderedIconEngine::Rendering> renderings;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        if (side > largest) break;
        const QString sized = stem + QLatin1Char('-') + QString::number(side);
        // Bare pixels where the build has them, else the PNG.
        QString rendering = path(sized + QStringLiteral(".rgba"));
        if (rendering.isEmpty()) rendering = path(sized + QStringLiteral(".png"));
        if (!rendering.isEmpty()) renderings.append({QSize(side, side), std::move(rendering)});
    }
    if (renderings.isEmpty() && svg.isEmpty()) return QIcon();
    return QIcon(new CRenderedIconEngine(std::move(renderings), std::move(svg)));
}
