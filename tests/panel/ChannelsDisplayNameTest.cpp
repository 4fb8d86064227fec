// The channels' ASIO display name: composed and cut to its field.
#include <gtest/gtest.h>

#include <QList>
#include <string>

#include "panel/AsioDisplayName.h"

// Each case gives the device, the channel, the include flag and the expected text. With the flag
// set the parts are joined by " - ", and the result is always cut to 32 characters. For the
// thirty-D device that is 30 + 3 + 4 = 37 characters, so the D's and " -" are kept.
TEST(AsioDisplayName, ComposesAndCutsToThirtyTwoCharacters) {
    struct Case {
        const char* device;
        const char* channel;
        bool include;
        const char* expected;
    };
    const QString thirty(30, QLatin1Char('D'));
    const std::string thirtyUtf8 = thirty.toStdString();
    const std::string thirtyNine(39, 'c');
    const std::string thirtyDashed = thirtyUtf8 + " -";
    const std::string thirtyTwo(32, 'c');
    const Case cases[] = {
        {"Desk Unit", "In 1", false, "In 1"},
        {"Desk Unit", "In 1", true, "Desk Unit - In 1"},
        {thirtyUtf8.c_str(), "In 1", true, thirtyDashed.c_str()},
        {"Desk Unit", thirtyNine.c_str(), false, thirtyTwo.c_str()},
        {"", "Out 3", true, " - Out 3"},
        {"Desk Unit", "", false, ""},
        // Characters, not bytes: 32 two-byte characters stay whole, the 33rd goes.
        {"Pult", "ééééééééééééééééééééééééééééééééé", false, "éééééééééééééééééééééééééééééééé"},
        {"Mischpult Süd", "Eingang ü 1", true, "Mischpult Süd - Eingang ü 1"},
    };
    // The streamed device, channel and flag name the failing case, because every case runs inside
    // one test.
    for (const Case& c : cases)
        EXPECT_EQ(ComposeAsioDisplayName(QString::fromUtf8(c.device), QString::fromUtf8(c.channel),
                                         c.include)
                      .toStdString(),
                  std::string(c.expected))
            << c.device << " / " << c.channel << " / " << c.include;
}

TEST(AsioDisplayName, NeverSplitsACharacterOutsideTheBasicPlane) {
    // 31 letters then a character that takes two UTF-16 units: it is the 32nd and stays.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    const QString name = QString(31, QLatin1Char('a')) + clef + clef;
    // With no device and the flag off, only the channel is kept, so just the cut is tested: 33
    // characters (35 UTF-16 units) become 32.
    const QString shown = ComposeAsioDisplayName({}, name, false);
    EXPECT_EQ(shown, QString(31, QLatin1Char('a')) + clef);
    EXPECT_EQ(shown.toUcs4().size(), 32);
    // LeftCharacters counts characters, not UTF-16 units: two of the three clefs are four units. A
    // count past the end returns the whole string.
    EXPECT_EQ(LeftCharacters(clef + clef + clef, 2), clef + clef);
    EXPECT_EQ(LeftCharacters(QStringLiteral("ab"), 5), QStringLiteral("ab"));
}
