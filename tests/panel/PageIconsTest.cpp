// The tree's page icons stay legible on light and dark palettes: nearly all of each icon
// stands out from the background, and every page has an icon of its own.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "ViewTestSupport.h"
#include "res/Icons.h"
#include "support/QtTestApp.h"

namespace {

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double Luminance(QColor color) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}
double Contrast(QColor a, QColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of the icon's solid pixels, drawn at 16 px over `background`, that stand
// out from it by at least 2:1.
double VisibleShare(const QIcon& icon, QColor background) {
    const QImage alone = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage over(alone.size(), QImage::Format_RGB32);
    over.fill(background);
    QPainter(&over).drawImage(0, 0, alone);
    int painted = 0, visible = 0;
    for (int y = 0; y < alone.height(); ++y) {
        for (int x = 0; x < alone.width(); ++x) {
            if (qAlpha(alone.pixel(x, y)) < 230) continue;  // edges blend with any background
            ++painted;
            visible += Contrast(QColor(over.pixel(x, y)), background) >= 2.0;
        }
    }
    return painted == 0 ? 0.0 : static_cast<double>(visible) / painted;
}

TEST(PageIconsTest, LegibleOnLightAndDarkAndOneForEachPage) {
    zeltest::App();
    zeltest::ScopedRunDir runDir;  // no driver: the icons need none
    AppIcon(128);                  // registers the icon resources, as the frame does
    auto view = std::make_unique<CZEL_USB_CPLView>();
    view->OnInitialUpdate();
    const QColor backgrounds[] = {Qt::white, QColor(0xef, 0xef, 0xef), QColor(0x2d, 0x2d, 0x2d),
                                  QColor(0x1e, 0x1e, 0x1e)};
    std::vector<QImage> seen;
    for (QTreeWidgetItem* entry : {view->m_hItemDevices, view->m_hItemInputs, view->m_hItemOutputs,
                                   view->m_hItemSync, view->m_hItemSettings}) {
        const QIcon icon = entry->icon(0);
        ASSERT_FALSE(icon.isNull()) << entry->text(0).toStdString();
        for (const QColor& background : backgrounds)
            EXPECT_GE(VisibleShare(icon, background), 0.9)
                << entry->text(0).toStdString() << " on " << background.name().toStdString();
        const QImage image = icon.pixmap(16, 16).toImage();
        for (const QImage& other : seen)
            EXPECT_NE(image, other) << entry->text(0).toStdString() << " shares its icon";
        seen.push_back(image);
    }
}

}  // namespace
