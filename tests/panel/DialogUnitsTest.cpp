// Dialog units follow the font they are made for, also when the widths of fonts met
// before are kept: each font gets its own, whatever order the fonts come in.
#include <gtest/gtest.h>

#include <QFont>
#include <utility>
#include <vector>

#include "panel/DialogUnits.h"
#include "support/QtTestApp.h"

namespace {

TEST(DialogUnitsTest, EachFontKeepsItsOwnUnitsInAnyOrder) {
    zeltest::App();
    std::vector<QFont> fonts;
    for (int points : {7, 9, 14, 24}) {
        QFont font;
        font.setPointSize(points);
        fonts.push_back(font);
        font.setBold(true);
        fonts.push_back(font);
    }
    QFont pixels;
    pixels.setPixelSize(40);
    fonts.push_back(pixels);

    std::vector<std::pair<int, int>> first;
    for (const QFont& font : fonts) {
        const DialogUnits units(font);
        first.emplace_back(units.BaseX(), units.BaseY());
    }
    // Larger fonts give larger units: the kept widths are not one font's for all.
    EXPECT_LT(first[0].first, first[6].first);
    EXPECT_LT(first[0].second, first[6].second);
    for (std::size_t i = fonts.size(); i-- > 0;) {
        const DialogUnits again(fonts[i]);
        EXPECT_EQ(std::make_pair(again.BaseX(), again.BaseY()), first[i]) << i;
    }
}

}  // namespace
