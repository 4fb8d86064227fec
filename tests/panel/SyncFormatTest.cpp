// The synchronisation page's mappings, rate text and bounded record reading.
#include <gtest/gtest.h>

#include <QLocale>
#include <cstring>

#include "panel/SyncFormat.h"
#include "wire/ZivuUsbRecords.h"

namespace {

// The driver's mode value 1 maps to radio index 0 and value 0 to index 1, so the radio order is
// the reverse of the value order. Any other value, up to the largest 32-bit one, gives -1, meaning
// no radio is checked.
TEST(SyncFormatTest, RadioIndexFromDriverValues) {
    EXPECT_EQ(ModeIndexFromValue(1), 0);  // automatic
    EXPECT_EQ(ModeIndexFromValue(0), 1);  // manual
    EXPECT_EQ(ModeIndexFromValue(2), -1);
    EXPECT_EQ(ModeIndexFromValue(0xFFFFFFFFu), -1);
    EXPECT_EQ(ClockMasterIndexFromValue(0), 0);
    EXPECT_EQ(ClockMasterIndexFromValue(1), 1);
    EXPECT_EQ(ClockMasterIndexFromValue(2), -1);
    EXPECT_EQ(ClockMasterIndexFromValue(0xFFFFFFFFu), -1);
}

// The rate is turned into tenths of a kilohertz by truncating, not rounding. 88199 gives 881
// tenths, so 88.1 rather than 88.2, and 22050 gives 22.0.
TEST(SyncFormatTest, RateTextCutsTheTenths) {
    EXPECT_EQ(RateText(44100), "44.1 kHz");
    EXPECT_EQ(RateText(48000), "48.0 kHz");
    EXPECT_EQ(RateText(22050), "22.0 kHz");
    EXPECT_EQ(RateText(88199), "88.1 kHz");
    // 4294967295 / 100 = 42949672 tenths, printed as 4294967.2, so the largest 32-bit rate formats
    // without overflowing.
    EXPECT_EQ(RateText(4294967295u), "4294967.2 kHz");
    // With the decimal separator of the locale in use.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(RateText(44100), "44,1 kHz");
    // Resetting the default locale keeps the German separator from leaking into later tests.
    QLocale::setDefault(QLocale::c());
}

// Counts are held to the record's arrays, 8 rates and 16 sources, even for the largest unsigned
// count.
TEST(SyncFormatTest, CountsBeyondTheRecordAreHeldToItsCapacity) {
    _SAMPLE_RATE_INFO rates{};
    rates.RateCount = 8;
    EXPECT_EQ(UsableRateCount(rates), 8u);
    rates.RateCount = 9;
    EXPECT_EQ(UsableRateCount(rates), 8u);
    rates.RateCount = 0xFFFFFFFFu;
    EXPECT_EQ(UsableRateCount(rates), 8u);

    _DEVICE_SYNC_MODE_INFO sources{};
    sources.SourceCount = 16;
    EXPECT_EQ(UsableSourceCount(sources), 16u);
    sources.SourceCount = 17;
    EXPECT_EQ(UsableSourceCount(sources), 16u);
}

TEST(SyncFormatTest, SourceNameIsReadWithinItsField) {
    _SYNC_MODE_ENTRY entry{};
    std::memcpy(entry.SourceName, "Internal", 9);
    EXPECT_EQ(SourceNameText(entry), "Internal");

    // All 40 bytes used, no terminating zero: the name ends with the field.
    std::memset(entry.SourceName, 'W', sizeof entry.SourceName);
    // With no zero inside the field, the read stops at its 40th byte instead of running into the
    // next field.
    EXPECT_EQ(SourceNameText(entry), QString(40, QLatin1Char('W')));

    // Multi-byte input is decoded as UTF-8, so the result matches QString::fromUtf8 on the same
    // bytes.
    std::memcpy(entry.SourceName, "S/PDIF \xc3\xa9", 10);
    EXPECT_EQ(SourceNameText(entry), QString::fromUtf8("S/PDIF \xc3\xa9"));
}

TEST(SyncFormatTest, FindSourceLooksOnlyAtUsableEntries) {
    _DEVICE_SYNC_MODE_INFO info{};
    info.SourceCount = 2;
    info.Sources[0].SourceId = 7;
    info.Sources[1].SourceId = 9;
    info.Sources[2].SourceId = 11;  // beyond the count
    EXPECT_EQ(FindSourceIndex(info, 9), 1);
    EXPECT_EQ(FindSourceIndex(info, 11), -1);
    info.Sources[1].SourceId = 7;  // duplicates: the first wins
    EXPECT_EQ(FindSourceIndex(info, 7), 0);
    // Entries up to index 15 stay reachable; anything the count claims beyond that is never read.
    info.SourceCount = 1000;  // held to 16 entries
    info.Sources[15].SourceId = 42;
    EXPECT_EQ(FindSourceIndex(info, 42), 15);
}

}  // namespace
