#include "DialogUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPair>
#include <QString>
#include <algorithm>
#include <cmath>

namespace {

// The most fonts whose letter widths are kept; more than a window uses.
constexpr qsizetype kKeptFonts = 32;

// Units to pixels, rounded to the nearest pixel (halves away from zero).
int Scale(int units, int base, int divisor) {
    return static_cast<int>(std::lround(static_cast<double>(units) * base / divisor));
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    m_baseY = std::max(1, metrics.height());
    // Measuring the letters shapes the text each time, and every page, list and pane
    // asks for the same few fonts while the window is built: their widths are kept, by
    // the font and its height (which tells a screen of another resolution apart).
    static QHash<QPair<QString, int>, int> widths;
    const QPair<QString, int> key(font.key(), m_baseY);
    if (const auto known = widths.constFind(key); known != widths.constEnd()) {
        m_baseX = *known;
        return;
    }
    // The average width over the 52 Latin letters, rounded, not the font's own
    // average-width field, which many fonts leave at an unrelated value.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = std::max(1, (letters / 26 + 1) / 2);
    if (widths.size() >= kKeptFonts) widths.clear();
    widths.insert(key, m_baseX);
}

int DialogUnits::X(int units) const { return Scale(units, m_baseX, 4); }

int DialogUnits::Y(int units) const { return Scale(units, m_baseY, 8); }

int DialogUnits::TemplatePixelsX(int pixels) const {
    return Scale(pixels, m_baseX, kTemplateBaseX);
}
