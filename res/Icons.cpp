#include "Icons.h"

#include <QDirIterator>
#include <QHash>
#include <map>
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

// What the resources hold of one icon.
struct IconFiles {
    QString svg;                    // "<id>.svg"
    std::map<int, QString> png;     // "<id>-<side>.png" by side
    std::map<int, QString> pixels;  // "<id>-<side>.rgba" by side
};

// The files under ":/icons" by icon id, listed once: a start asks for nine icons.
const QHash<unsigned, IconFiles>& Catalogue() {
    static const QHash<unsigned, IconFiles> catalogue = [] {
        InitIconResources();
        QHash<unsigned, IconFiles> icons;
        for (QDirIterator it(QStringLiteral(":/icons")); it.hasNext();) {
            const QString path = it.next();
            const QString name = it.fileName();
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            const qsizetype dash = name.indexOf(QLatin1Char('-'));
            const QStringView stem = QStringView(name).left(dash < 0 ? dot : dash);
            bool isId = false;
            const unsigned id = stem.toUInt(&isId);
            if (!isId || dot < 0) continue;
            const QStringView suffix = QStringView(name).mid(dot + 1);
            IconFiles& files = icons[id];
            if (dash < 0) {
                if (suffix == QLatin1String("svg")) files.svg = path;
                continue;
            }
            bool isSide = false;
            const int side = QStringView(name).mid(dash + 1, dot - dash - 1).toInt(&isSide);
            if (!isSide) continue;
            if (suffix == QLatin1String("png")) files.png[side] = path;
            if (suffix == QLatin1String("rgba")) files.pixels[side] = path;
        }
        return icons;
    }();
    return catalogue;
}

}  // namespace

QIcon AppIcon(unsigned id) {
    const auto found = Catalogue().constFind(id);
    if (found == Catalogue().constEnd()) return QIcon();
    const IconFiles& files = *found;
    // The renderings serve the sizes they have; the SVG, where the build carries it, is
    // loaded only for another size (a tray or a screen scale that asks for one).
    // With an SVG at hand the largest rendering stays unused: every size an icon offers
    // goes into the X window icon, read and sent with each window made.
    const int largest = files.svg.isEmpty() ? 256 : 128;
    QList<CRenderedIconEngine::Rendering> renderings;
    for (const auto& [side, png] : files.png) {
        if (side > largest) continue;
        // Bare pixels where the build has them, else the PNG.
        const auto pixels = files.pixels.find(side);
        renderings.append({QSize(side, side), pixels != files.pixels.end() ? pixels->second : png});
    }
    if (renderings.isEmpty() && files.svg.isEmpty()) return QIcon();
    return QIcon(new CRenderedIconEngine(std::move(renderings), files.svg));
}
