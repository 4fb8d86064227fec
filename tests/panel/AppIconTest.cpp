// The icons draw from their renderings at the renderings' sizes, without loading an SVG
// renderer or an image format plugin, and from the SVG at every other size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "res/Icons.h"
#include "res/RenderedIconEngine.h"
#include "support/QtTestApp.h"

namespace {

constexpr unsigned kIconIds[] = {128, 130, 131, 132, 135, 136, 137, 146};

// Whether this process has mapped a library whose path contains `part`. Each test case
// runs in a process of its own under ctest; run together, an earlier one may have.
bool Loaded(const char* part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

TEST(AppIconTest, RenderedSizesLoadNoSvgRendererNorImagePlugin) {
    zeltest::App();
    if (Loaded("Qt6Svg") || Loaded("/imageformats/"))
        GTEST_SKIP() << "loaded by an earlier test of this process";
    for (unsigned id : kIconIds) {
        const QIcon icon = AppIcon(id);
        ASSERT_FALSE(icon.isNull()) << id;
        ASSERT_TRUE(icon.availableSizes().contains(QSize(16, 16))) << id;
        for (const QSize& size : icon.availableSizes()) {
            const QPixmap pixmap = icon.pixmap(size);
            EXPECT_EQ(pixmap.size(), size) << id;
            EXPECT_EQ(icon.actualSize(size), size) << id;
        }
    }
    EXPECT_FALSE(Loaded("qsvgicon"));
    EXPECT_FALSE(Loaded("Qt6Svg"));
    EXPECT_FALSE(Loaded("/imageformats/"));
}

// The title bar's sizes are also kept as bare pixels; they show what the PNG renderings
// show, so an icon drawn anew without its pixels made again (scripts/render-icons) fails.
TEST(AppIconTest, BarePixelsShowWhatThePngRenderingsShow) {
    zeltest::App();
    AppIcon(128);  // registers the icon resources
    const QStringList raw = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.rgba")});
    EXPECT_EQ(raw, (QStringList{"128-16.rgba", "128-32.rgba"}));
    for (const QString& name : raw) {
        const int side = name.section('-', 1).section('.', 0, 0).toInt();
        const QSize size(side, side);
        const auto draw = [&size](const QString& file) {
            CRenderedIconEngine engine({{size, QStringLiteral(":/icons/") + file}}, QString());
            return engine.pixmap(size, QIcon::Normal, QIcon::Off)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        };
        const QImage pixels = draw(name);
        ASSERT_EQ(pixels.size(), size) << name.toStdString();
        EXPECT_EQ(pixels, draw(QString(name).replace(".rgba", ".png"))) << name.toStdString();
    }
}

TEST(AppIconTest, UnknownIdIsNull) {
    zeltest::App();
    EXPECT_TRUE(AppIcon(99999).isNull());
}

TEST(AppIconTest, SvgDrawsOnlySizesWithoutRendering) {
    zeltest::App();
    const QString svg = QStringLiteral(":/icons/130.svg");
    AppIcon(130);  // registers the icon resources
    ASSERT_TRUE(QFile::exists(svg));
    struct Case {
        QSize size;
        bool svgNeeded;
    } const cases[] = {{{16, 16}, false}, {{32, 32}, false}, {{20, 20}, true}, {{64, 64}, true}};
    for (const Case& c : cases) {
        CRenderedIconEngine engine({{QSize(16, 16), QStringLiteral(":/icons/130-16.png")},
                                    {QSize(32, 32), QStringLiteral(":/icons/130-32.png")}},
                                   svg);
        EXPECT_EQ(engine.pixmap(c.size, QIcon::Normal, QIcon::Off).size(), c.size);
        EXPECT_EQ(engine.pixmap(c.size, QIcon::Disabled, QIcon::Off).size(), c.size);
        EXPECT_EQ(engine.SvgLoaded(), c.svgNeeded) << c.size.width();
    }
}

TEST(AppIconTest, WithoutSvgTheNearestRenderingScales) {
    zeltest::App();
    AppIcon(130);  // registers the icon resources
    CRenderedIconEngine engine({{QSize(16, 16), QStringLiteral(":/icons/130-16.png")},
                                {QSize(32, 32), QStringLiteral(":/icons/130-32.png")}},
                               QString());
    EXPECT_EQ(engine.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off).size(), QSize(24, 24));
    EXPECT_FALSE(engine.SvgLoaded());
    EXPECT_FALSE(engine.isNull());
}

}  // namespace
