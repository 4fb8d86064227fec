// One connection to the driver's control device object, carrying every control request
// synchronously. Each wrapper sends its code with the record's fixed size and returns
// the status unchanged: 0, a system error, ZIVU_STATUS_NOT_OPEN, or the driver's own.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/DeviceIo.h"
#include "wire/ZivuUsbRecords.h"

namespace platform {
class Event;
}

class CZivuUsbDriver {
public:
    CZivuUsbDriver();
    virtual ~CZivuUsbDriver();
    CZivuUsbDriver(const CZivuUsbDriver&) = delete;
    CZivuUsbDriver& operator=(const CZivuUsbDriver&) = delete;

    // Opens the device object and accepts only interface major version 2. Opening an
    // open connection does nothing and returns 0. When the driver takes the connection but
    // does not answer in time, the connection is kept, broken, so that its WaitHandle
    // tells when the driver answers again; the time-out status is returned.
    std::uint32_t Open(const char* name);
    void Close();
    // Reads the handle without the lock: the caller tests it right after its own Open.
    bool IsOpen() const;

    // Non-zero once the connection is broken: the driver hung up or did not answer in time
    // (see platform::DeviceBrokenStatus), or Break was called. Every request then fails at
    // once with this status; Close (or a new Open after it) clears it.
    std::uint32_t BrokenStatus();
    bool IsBroken() { return BrokenStatus() != 0; }
    bool IsUnanswered() { return BrokenStatus() == platform::DeviceTimeoutStatus(); }
    // Counts the connection as broken with `status` (non-zero) without asking the driver:
    // another connection found the driver not answering.
    void Break(std::uint32_t status);
    // The connection's platform wait handle (-1 when closed); see platform::DeviceWaitHandle.
    std::intptr_t WaitHandle();
    // Called once each time the connection breaks, on the thread whose request found it,
    // with the connection's lock held: it may only take note or post.
    void SetBrokenHandler(std::function<void()> handler);

    std::uint32_t IoControl(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                            std::uint32_t outSize);

    std::uint32_t GetDriverVersion(_DRIVER_VERSION_INFO& info);
    std::uint32_t GetIncludeDeviceName(std::uint32_t& flag);
    std::uint32_t SetIncludeDeviceName(const std::uint32_t& flag);
    std::uint32_t RegisterNotificationEvent(const platform::Event& event);
    std::uint32_t GetNotification(_DRIVER_NOTIFICATION& record);
    std::uint32_t GetDeviceList(_DEVICE_LIST& list);
    std::uint32_t GetChannelLists(_CHANNEL_LISTS& lists);
    std::uint32_t GetClockMaster(_CLOCK_MASTER_INFO& info);
    std::uint32_t SetClockMaster(const _CLOCK_MASTER_INFO& info);
    // Stores only Value, and only on success.
    std::uint32_t GetRateSelectionMode(std::uint32_t& mode);
    std::uint32_t SetRateSelectionMode(std::uint32_t mode);
    std::uint32_t GetSampleRateInfo(_SAMPLE_RATE_INFO& info);
    std::uint32_t SetSampleRate(std::uint32_t rate);
    std::uint32_t GetSyncModeInfo(const std::uint32_t& deviceId, _DEVICE_SYNC_MODE_INFO& info);
    std::uint32_t SetSyncMode(const _SYNC_MODE_SELECTION& selection);
    std::uint32_t GetDeviceProperties(const std::uint32_t& deviceId,
                                      _ZEL_USB_DEVICE_PROPERTIES& properties);
    std::uint32_t SetDeviceProperties(const _ZEL_USB_DEVICE_PROPERTIES& properties);
    std::uint32_t GetChannelProperties(const std::uint32_t& channelId,
                                       _ZEL_USB_CHANNEL_PROPERTIES& properties);
    std::uint32_t SetChannelProperties(const _ZEL_USB_CHANNEL_PROPERTIES& properties);
    std::uint32_t BufferChangeStep1();
    std::uint32_t BufferChangeStep2();
    std::uint32_t GetStreamBuffer(_STREAM_BUFFER_INFO& info);
    std::uint32_t SetStreamBuffer(const _STREAM_BUFFER_INFO& info);
    std::uint32_t GetAsioBuffer(_AUDIO_BUFFER_INFO& info);
    std::uint32_t SetAsioBuffer(const _AUDIO_BUFFER_INFO& info);
    std::uint32_t GetWdmBuffer(_AUDIO_BUFFER_INFO& info);
    std::uint32_t SetWdmBuffer(const _AUDIO_BUFFER_INFO& info);
    std::uint32_t GetStreamStatistics(_STREAM_STATISTICS& statistics);

private:
    std::uint32_t Request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                          std::uint32_t outSize, const platform::Event* event);
    // These assume m_Lock is held.
    std::uint32_t RequestLocked(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                std::uint32_t outSize, const platform::Event* event);
    void CloseLocked();

    std::mutex m_Lock;
    platform::DeviceHandle m_hDevice = nullptr;
    std::uint32_t m_BrokenStatus = 0;
    std::function<void()> m_OnBroken;
};
