// Texts of the buffer settings page: a depth in milliseconds and in samples, the drop-out
// count. The slider arithmetic lives in driver/BufferScale.h, shared with zel-usb-ctl.
#pragma once

#include <QString>
#include <cstdint>

#include "driver/BufferScale.h"

// "2.0 ms": whole milliseconds, a point and the tenths, cut rather than rounded.
QString DepthText(std::uint32_t depthUs, const QString& msWord);

// "2.0 ms\n96 samples".
QString DepthWithSamplesText(std::uint32_t depthUs, std::uint32_t samples, const QString& msWord,
                             const QString& samplesWord);

// The drop-out count, printed unsigned.
QString DropOutText(std::uint32_t dropOuts);
