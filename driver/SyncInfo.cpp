/*
 * Formats and reads the sampling-rate and clock-source records: a kilohertz label, the manual-mode
 * test, counts clamped to each record's array capacity, and a linear search of the usable sources
 * by id.
 */
#include "SyncInfo.h"

#include <algorithm>

#include "wire/ZivuUsbRecords.h"

std::string RateKhzText(std::uint32_t rateHz) {
    // 44100 Hz gives 44, then 44100 % 1000 = 100 and 100 / 100 = 1, so "44.1 kHz"; 48000 gives
    // "48.0 kHz" and 44999 gives "44.9 kHz".
    return std::to_string(rateHz / 1000) + "." + std::to_string(rateHz % 1000 / 100) + " kHz";
}

bool UserChoosesRate(std::uint32_t rateSelectionMode) { return rateSelectionMode == 0; }

std::uint32_t UsableRateCount(const _SAMPLE_RATE_INFO& info) {
    return std::min<std::uint32_t>(info.RateCount, ZIVU_MAX_RATES);
}

std::uint32_t UsableSourceCount(const _DEVICE_SYNC_MODE_INFO& info) {
    return std::min<std::uint32_t>(info.SourceCount, ZIVU_MAX_SOURCES);
}

int FindSourceIndex(const _DEVICE_SYNC_MODE_INFO& info, std::uint32_t sourceId) {
    const std::uint32_t count = UsableSourceCount(info);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (info.Sources[i].SourceId == sourceId) return static_cast<int>(i);
    }
    return -1;
}
