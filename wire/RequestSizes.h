// The exact input and output size of every control code: the panel sends these and the
// driver accepts nothing else. A size of 0 means no buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "wire/ZivuUsbRecords.h"

namespace wire {

struct RequestSizes {
    std::uint32_t code;
    std::uint32_t inSize;
    std::uint32_t outSize;
};

// Device and channel ids travel as their 4-byte value.
constexpr std::uint32_t kIdSize = sizeof(std::uint32_t);

// Sorted by code, so that a code finds its entry by binary search.
inline constexpr RequestSizes kRequestSizes[] = {
    {IOCTL_GET_DRIVER_VERSION, 0, sizeof(_DRIVER_VERSION_INFO)},
    {IOCTL_GET_INCLUDE_DEVICE_NAME, 0, sizeof(std::uint32_t)},
    {IOCTL_SET_INCLUDE_DEVICE_NAME, sizeof(std::uint32_t), 0},
    {IOCTL_REGISTER_NOTIFICATION_EVENT, sizeof(std::uint32_t), 0},  // the event's handle value
    {IOCTL_GET_NOTIFICATION, 0, sizeof(_DRIVER_NOTIFICATION)},
    {IOCTL_GET_DEVICE_LIST, 0, sizeof(_DEVICE_LIST)},
    {IOCTL_GET_CHANNEL_LISTS, 0, sizeof(_CHANNEL_LISTS)},
    {IOCTL_GET_CLOCK_MASTER, 0, sizeof(_CLOCK_MASTER_INFO)},
    {IOCTL_SET_CLOCK_MASTER, sizeof(_CLOCK_MASTER_INFO), 0},
    {IOCTL_GET_RATE_SELECTION_MODE, 0, sizeof(_SETTING_VALUE)},
    {IOCTL_SET_RATE_SELECTION_MODE, sizeof(_SETTING_VALUE), 0},
    {IOCTL_GET_SAMPLE_RATE_INFO, 0, sizeof(_SAMPLE_RATE_INFO)},
    {IOCTL_SET_SAMPLE_RATE, sizeof(_SETTING_VALUE), 0},
    {IOCTL_GET_SYNC_MODE_INFO, kIdSize, sizeof(_DEVICE_SYNC_MODE_INFO)},
    {IOCTL_SET_SYNC_MODE, sizeof(_SYNC_MODE_SELECTION), 0},
    {IOCTL_GET_DEVICE_PROPERTIES, kIdSize, sizeof(_ZEL_USB_DEVICE_PROPERTIES)},
    {IOCTL_SET_DEVICE_PROPERTIES, sizeof(_ZEL_USB_DEVICE_PROPERTIES), 0},
    {IOCTL_GET_CHANNEL_PROPERTIES, kIdSize, sizeof(_ZEL_USB_CHANNEL_PROPERTIES)},
    {IOCTL_SET_CHANNEL_PROPERTIES, sizeof(_ZEL_USB_CHANNEL_PROPERTIES), 0},
    {IOCTL_BUFFER_CHANGE_STEP2, 0, 0},
    {IOCTL_BUFFER_CHANGE_STEP1, 0, 0},
    {IOCTL_GET_STREAM_BUFFER, 0, sizeof(_STREAM_BUFFER_INFO)},
    {IOCTL_SET_STREAM_BUFFER, sizeof(_STREAM_BUFFER_INFO), 0},
    {IOCTL_GET_ASIO_BUFFER, 0, sizeof(_AUDIO_BUFFER_INFO)},
    {IOCTL_SET_ASIO_BUFFER, sizeof(_AUDIO_BUFFER_INFO), 0},
    {IOCTL_GET_WDM_BUFFER, 0, sizeof(_AUDIO_BUFFER_INFO)},
    {IOCTL_SET_WDM_BUFFER, sizeof(_AUDIO_BUFFER_INFO), 0},
    {IOCTL_GET_STREAM_STATISTICS, 0, sizeof(_STREAM_STATISTICS)},
};

static_assert(std::adjacent_find(std::begin(kRequestSizes), std::end(kRequestSizes),
                                 [](const RequestSizes& a, const RequestSizes& b) {
                                     return a.code >= b.code;
                                 }) == std::end(kRequestSizes),
              "the size table must be sorted by code without duplicates");

// Where `code` stands in the table; kUnknownRequest for a code the driver does not know.
// By index rather than by pointer, so that it stays a constant expression in sanitizer
// builds too.
constexpr std::size_t kUnknownRequest = std::size(kRequestSizes);

constexpr std::size_t RequestIndex(std::uint32_t code) {
    std::size_t low = 0;
    std::size_t high = std::size(kRequestSizes);
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (kRequestSizes[middle].code < code) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < std::size(kRequestSizes) && kRequestSizes[low].code == code ? low
                                                                             : kUnknownRequest;
}

// The entry for `code`, or null for a code the driver does not know.
inline const RequestSizes* FindRequestSizes(std::uint32_t code) {
    const std::size_t index = RequestIndex(code);
    return index != kUnknownRequest ? &kRequestSizes[index] : nullptr;
}

// True when `code` carries exactly `inSize` bytes in and `outSize` bytes out.
constexpr bool SizesMatch(std::uint32_t code, std::uint32_t inSize, std::uint32_t outSize) {
    const std::size_t index = RequestIndex(code);
    return index != kUnknownRequest && kRequestSizes[index].inSize == inSize &&
           kRequestSizes[index].outSize == outSize;
}

}  // namespace wire
