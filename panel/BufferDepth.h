// Texts of the buffer settings page: a depth in milliseconds and in samples, the drop-out
// count. The slider arithmetic lives in driver/BufferScale.h, shared with zel-usb-ctl.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "driver/BufferScale.h"

// `text`, a number written with a point, with the decimal separator of the locale in use
// ("1,25" in German).
QString LocalDecimal(const std::string& text);

// "2.0 ms", "1.25 ms": the depth exactly, with one decimal at least, in the locale's way.
QString DepthText(std::uint32_t depthUs, const QString& msWord);

// "2.0 ms\n96 samples".
QString DepthWithSamplesText(std::uint32_t depthUs, std::uint32_t samples, const QString& msWord,
                             const QString& samplesWord);

// The drop-out count, printed unsigned.
QString DropOutText(std::uint32_t dropOuts);
