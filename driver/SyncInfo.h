// Reading the sampling-rate and clock-source records the way the synchronisation page
// does: counts held to the records' capacity, the rate text, finding a source by id.
// Qt-free, so that the panel and zel-usb-ctl follow one rule.
#pragma once

#include <cstdint>
#include <string>

struct _SAMPLE_RATE_INFO;
struct _DEVICE_SYNC_MODE_INFO;

// "44.1 kHz": whole kilohertz, a point and the tenths, cut rather than rounded.
std::string RateKhzText(std::uint32_t rateHz);

// Whether the user chooses the sampling rate in `rateSelectionMode`: only in manual mode
// (0). In automatic mode, and in a mode the panel does not know, the driver picks it.
bool UserChoosesRate(std::uint32_t rateSelectionMode);

// How many rates of the record may be read: RateCount, held to the record's capacity.
std::uint32_t UsableRateCount(const _SAMPLE_RATE_INFO& info);

// How many sources of the record may be read: SourceCount, held to the record's capacity.
std::uint32_t UsableSourceCount(const _DEVICE_SYNC_MODE_INFO& info);

// Index of the first usable source whose SourceId is `sourceId`, or -1.
int FindSourceIndex(const _DEVICE_SYNC_MODE_INFO& info, std::uint32_t sourceId);
