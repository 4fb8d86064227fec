#include "DialogUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace {

// Units to pixels, rounded to the nearest pixel (halves away from zero).
int Scale(int units, int base, int divisor) {
    return static_cast<int>(std::lround(static_cast<double>(units) * base / divisor));
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width over the 52 Latin letters, rounded, not the font's own
    // average-width field, which many fonts leave at an unrelated value.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = std::max(1, (letters / 26 + 1) / 2);
    m_baseY = std::max(1, metrics.height());
}

int DialogUnits::X(int units) const { return Scale(units, m_baseX, 4); }

int DialogUnits::Y(int units) const { return Scale(units, m_baseY, 8); }

int DialogUnits::TemplatePixelsX(int pixels) const {
    return Scale(pixels, m_baseX, kTemplateBaseX);
}
