// How a changed setting reaches the driver: the same steps whether the panel's pages or
// zel-usb-ctl make the change. Each returns the status of the request that carries the
// change; what a failure shows is the caller's business.
#pragma once

#include <cstdint>

#include "Drv.h"

// Sends the stream or WDM depth, then the two change steps that put it into effect
// (their statuses do not matter); returns the status of the set.
std::uint32_t SendStreamBuffer(CZivuUsbDriver& drv, const _STREAM_BUFFER_INFO& info);
std::uint32_t SendWdmBuffer(CZivuUsbDriver& drv, const _AUDIO_BUFFER_INFO& info);
// An ASIO depth needs no change steps.
std::uint32_t SendAsioBuffer(CZivuUsbDriver& drv, const _AUDIO_BUFFER_INFO& info);

// Sends `rate`; the model takes it as the current rate only when the driver accepts it,
// so sample counts never use a rate the driver does not run.
std::uint32_t SelectSampleRate(CDrv& drv, std::uint32_t rate);

// Sends every device a selection, in the model's order: the first device source `source`
// of its clock-source record, the others the source they hold. The model takes the new
// source as the first device's current one only when every selection was accepted. With
// no device listed nothing is sent (ZIVU_STATUS_NOT_OPEN). Precondition: `source` is
// below the first record's usable source count.
std::uint32_t SelectClockSource(CDrv& drv, int source);
