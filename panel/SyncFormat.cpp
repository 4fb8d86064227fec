/*
 * Maps the driver's synchronisation values to radio indices and texts; a value outside the known
 * ones gives -1, so no radio is checked.
 */
#include "SyncFormat.h"

#include "BufferDepth.h"
#include "wire/RecordText.h"
#include "wire/ZivuUsbRecords.h"

int ModeIndexFromValue(std::uint32_t mode) {
    switch (mode) {
        case 1:
            return 0;
        case 0:
            return 1;
        default:
            return -1;
    }
}

int ClockMasterIndexFromValue(std::uint32_t clockMaster) {
    return clockMaster <= 1 ? static_cast<int>(clockMaster) : -1;
}

// The kilohertz text from RateKhzText is passed through LocalDecimal before it is shown.
QString RateText(std::uint32_t rateHz) { return LocalDecimal(RateKhzText(rateHz)); }

QString SourceNameText(const _SYNC_MODE_ENTRY& entry) {
    // Record texts are in the system's 8-bit encoding.
    const std::string_view name = FieldText(entry.SourceName);
    return QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
}
