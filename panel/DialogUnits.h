// Dialog-template units in pixels for the font a window is shown in, worked out the way
// the templates were designed for: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its character height. So the layout
// grows with the desktop font instead of clipping its texts.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QFont;

class DialogUnits {
public:
    // The average character width of the font the templates were drawn in: widths given
    // in that font's pixels (list columns, status panes) grow from it.
    static constexpr int kTemplateBaseX = 6;

    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

    // Average character width and character height of the font, in pixels.
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

    int X(int units) const;
    int Y(int units) const;
    // A width in pixels of the templates' own font, in this font.
    int TemplatePixelsX(int pixels) const;
    QPoint Point(int x, int y) const { return {X(x), Y(y)}; }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }
    QRect Rect(int x, int y, int width, int height) const {
        return {Point(x, y), Size(width, height)};
    }

private:
    int m_baseX;
    int m_baseY;
};
