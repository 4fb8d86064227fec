// Mappings and texts of the synchronisation page: driver values to radio indices, the
// rate text, and the bounded reading of the rate and clock-source records (whose Qt-free
// core, shared with zel-usb-ctl, is driver/SyncInfo.h). Plain functions so that tests
// call them directly.
#pragma once

#include <QString>
#include <cstdint>

#include "driver/SyncInfo.h"

struct _SYNC_MODE_ENTRY;

// Rate selection mode value to the mode radio: 1 (automatic) -> 0, 0 (manual) -> 1,
// anything else -> -1 (no radio).
int ModeIndexFromValue(std::uint32_t mode);

// Clock master value to the clock-master radio: 0 -> 0, 1 -> 1, anything else -> -1.
int ClockMasterIndexFromValue(std::uint32_t clockMaster);

// "44.1 kHz": whole kilohertz, a point and the tenths, cut rather than rounded; the point
// is the locale's decimal separator.
QString RateText(std::uint32_t rateHz);

// The name of a clock source, read within its field whether terminated or not.
QString SourceNameText(const _SYNC_MODE_ENTRY& entry);
