/*
 * Carries every control request over one device handle. Each public wrapper goes through a
 * size-checked template helper into IoControl, then Request, which takes m_Lock, then
 * RequestLocked, which refuses on a closed or broken connection, calls platform::DeviceControl and
 * afterwards asks the platform whether the connection broke. m_hDevice, m_BrokenStatus and
 * m_OnBroken are the shared state, all touched under m_Lock. Open must succeed before any request
 * reaches the driver. After a break, every request fails at once until Close clears the status.
 */
#include "ZivuUsbDriver.h"

#include "platform/Event.h"
#include "wire/RequestSizes.h"

namespace {

// Each wrapper sends its code with exactly the sizes of the contract's table: a record
// that does not match its code does not compile.
template <std::uint32_t Code, typename Out>
std::uint32_t Get(CZivuUsbDriver& driver, Out& out) {
    // A compile-time check: a Get whose code expects input, or whose record size differs from the
    // table, stops the build.
    static_assert(wire::SizesMatch(Code, 0, sizeof(Out)));
    return driver.IoControl(Code, nullptr, 0, &out, sizeof out);
}

// The id travels as the input buffer and the record as the output buffer, and both sizes are
// checked against the code.
template <std::uint32_t Code, typename Out>
std::uint32_t GetFor(CZivuUsbDriver& driver, const std::uint32_t& id, Out& out) {
    static_assert(wire::SizesMatch(Code, sizeof id, sizeof(Out)));
    return driver.IoControl(Code, &id, sizeof id, &out, sizeof out);
}

template <std::uint32_t Code, typename In>
std::uint32_t Set(CZivuUsbDriver& driver, const In& in) {
    static_assert(wire::SizesMatch(Code, sizeof(In), 0));
    return driver.IoControl(Code, &in, sizeof in, nullptr, 0);
}

// Sends no buffer in either direction; the two buffer-change steps use it.
template <std::uint32_t Code>
std::uint32_t Signal(CZivuUsbDriver& driver) {
    static_assert(wire::SizesMatch(Code, 0, 0));
    return driver.IoControl(Code, nullptr, 0, nullptr, 0);
}

}  // namespace

CZivuUsbDriver::CZivuUsbDriver() = default;

// Releases the handle even when the owner never called Close, and takes the lock as Close does.
CZivuUsbDriver::~CZivuUsbDriver() { Close(); }

std::uint32_t CZivuUsbDriver::Open(const char* name) {
    std::lock_guard lock(m_Lock);
    // A connection kept broken after an unanswered Open also counts as open here, so the broken
    // status survives a second Open; only Close clears it.
    if (m_hDevice) return ZIVU_STATUS_SUCCESS;

    platform::DeviceHandle handle = nullptr;
    if (const std::uint32_t status = platform::OpenDevice(name, &handle)) return status;
    // Stored before the version request because RequestLocked refuses to run without a handle.
    m_hDevice = handle;

    // Zeroed so that a driver answering with fewer bytes is refused, never read as garbage.
    _DRIVER_VERSION_INFO version{};
    static_assert(wire::SizesMatch(IOCTL_GET_DRIVER_VERSION, 0, sizeof version));
    // RequestLocked, not Request: m_Lock is already held, and std::mutex is not recursive, so
    // Request would deadlock here.
    if (const std::uint32_t status = RequestLocked(IOCTL_GET_DRIVER_VERSION, nullptr, 0, &version,
                                                   sizeof version, nullptr)) {
        // By this point RequestLocked has recorded any breakage in m_BrokenStatus. The handle is
        // kept only when that is the time-out status; every other failure closes it.
        if (m_BrokenStatus != platform::DeviceTimeoutStatus()) CloseLocked();
        return status;
    }
    // Only the major number is compared; any minor number is accepted.
    if (version.InterfaceMajor != ZIVU_INTERFACE_MAJOR) {
        CloseLocked();
        return ZIVU_STATUS_WRONG_INTERFACE;
    }
    return ZIVU_STATUS_SUCCESS;
}

void CZivuUsbDriver::Close() {
    std::lock_guard lock(m_Lock);
    CloseLocked();
}

void CZivuUsbDriver::CloseLocked() {
    // Closing a closed connection does nothing, so the destructor and Stop may both call it.
    if (!m_hDevice) return;
    platform::CloseDevice(m_hDevice);
    m_hDevice = nullptr;
    // Cleared with the handle, so the next Open starts on an unbroken connection.
    m_BrokenStatus = 0;
}

bool CZivuUsbDriver::IsOpen() const { return m_hDevice != nullptr; }

std::uint32_t CZivuUsbDriver::BrokenStatus() {
    std::lock_guard lock(m_Lock);
    return m_BrokenStatus;
}

void CZivuUsbDriver::Break(std::uint32_t status) {
    std::lock_guard lock(m_Lock);
    // Only the first non-zero status is kept, and only while open. Unlike a break that
    // RequestLocked finds, this does not call the broken handler.
    if (m_hDevice && m_BrokenStatus == 0 && status != 0) m_BrokenStatus = status;
}

std::intptr_t CZivuUsbDriver::WaitHandle() {
    std::lock_guard lock(m_Lock);
    // Taken under the lock, so the handle cannot be closed between the test and the platform call.
    return m_hDevice ? platform::DeviceWaitHandle(m_hDevice) : -1;
}

void CZivuUsbDriver::SetBrokenHandler(std::function<void()> handler) {
    std::lock_guard lock(m_Lock);
    // Replaced under the same lock that RequestLocked holds while it calls the handler, so the
    // handler never changes in the middle of a call.
    m_OnBroken = std::move(handler);
}

std::uint32_t CZivuUsbDriver::IoControl(std::uint32_t code, const void* in, std::uint32_t inSize,
                                        void* out, std::uint32_t outSize) {
    // Plain requests hand no event to the platform.
    return Request(code, in, inSize, out, outSize, nullptr);
}

std::uint32_t CZivuUsbDriver::Request(std::uint32_t code, const void* in, std::uint32_t inSize,
                                      void* out, std::uint32_t outSize,
                                      const platform::Event* event) {
    // Held for the whole request: requests of one connection never overlap and never
    // race with Close.
    std::lock_guard lock(m_Lock);
    return RequestLocked(code, in, inSize, out, outSize, event);
}

std::uint32_t CZivuUsbDriver::RequestLocked(std::uint32_t code, const void* in,
                                            std::uint32_t inSize, void* out, std::uint32_t outSize,
                                            const platform::Event* event) {
    // Checked before the broken status, so a closed connection always reports
    // ZIVU_STATUS_NOT_OPEN.
    if (!m_hDevice) return ZIVU_STATUS_NOT_OPEN;
    // A broken connection fails at once: a driver that did not answer one request is not
    // asked (and waited for) again on it.
    if (m_BrokenStatus) return m_BrokenStatus;
    const std::uint32_t status =
        platform::DeviceControl(m_hDevice, code, in, inSize, out, outSize, event);
    // Asked after every request, whether or not it succeeded. The handler runs once per break
    // because, once m_BrokenStatus is set, later requests return before reaching here.
    if (const std::uint32_t broken = platform::DeviceBrokenStatus(m_hDevice)) {
        m_BrokenStatus = broken;
        // Runs with m_Lock held: any call from the handler back into this connection would
        // deadlock.
        if (m_OnBroken) m_OnBroken();
    }
    // Returns the request's own status, not the broken status, so the request that found the break
    // reports what DeviceControl said.
    return status;
}

std::uint32_t CZivuUsbDriver::GetDriverVersion(_DRIVER_VERSION_INFO& info) {
    return Get<IOCTL_GET_DRIVER_VERSION>(*this, info);
}

std::uint32_t CZivuUsbDriver::GetIncludeDeviceName(std::uint32_t& flag) {
    return Get<IOCTL_GET_INCLUDE_DEVICE_NAME>(*this, flag);
}

std::uint32_t CZivuUsbDriver::SetIncludeDeviceName(const std::uint32_t& flag) {
    return Set<IOCTL_SET_INCLUDE_DEVICE_NAME>(*this, flag);
}

std::uint32_t CZivuUsbDriver::RegisterNotificationEvent(const platform::Event& event) {
    // The driver is told the handle's 32-bit value; on POSIX the eventfd itself travels
    // along with the request, since a number alone means nothing in another process.
    const auto value = static_cast<std::uint32_t>(event.NativeHandle());
    static_assert(wire::SizesMatch(IOCTL_REGISTER_NOTIFICATION_EVENT, sizeof value, 0));
    // Calls Request directly rather than Set, because only Request can pass the event itself along
    // to the platform.
    return Request(IOCTL_REGISTER_NOTIFICATION_EVENT, &value, sizeof value, nullptr, 0, &event);
}

std::uint32_t CZivuUsbDriver::GetNotification(_DRIVER_NOTIFICATION& record) {
    return Get<IOCTL_GET_NOTIFICATION>(*this, record);
}

std::uint32_t CZivuUsbDriver::GetDeviceList(_DEVICE_LIST& list) {
    return Get<IOCTL_GET_DEVICE_LIST>(*this, list);
}

std::uint32_t CZivuUsbDriver::GetChannelLists(_CHANNEL_LISTS& lists) {
    return Get<IOCTL_GET_CHANNEL_LISTS>(*this, lists);
}

std::uint32_t CZivuUsbDriver::GetClockMaster(_CLOCK_MASTER_INFO& info) {
    return Get<IOCTL_GET_CLOCK_MASTER>(*this, info);
}

std::uint32_t CZivuUsbDriver::SetClockMaster(const _CLOCK_MASTER_INFO& info) {
    return Set<IOCTL_SET_CLOCK_MASTER>(*this, info);
}

std::uint32_t CZivuUsbDriver::GetRateSelectionMode(std::uint32_t& mode) {
    // Zeroed, so a short answer leaves no stray bytes in Value.
    _SETTING_VALUE setting{};
    const std::uint32_t status = Get<IOCTL_GET_RATE_SELECTION_MODE>(*this, setting);
    if (status == ZIVU_STATUS_SUCCESS) mode = setting.Value;
    return status;
}

std::uint32_t CZivuUsbDriver::SetRateSelectionMode(std::uint32_t mode) {
    // Aggregate order: the first member is sent as 0 and the mode fills the second.
    return Set<IOCTL_SET_RATE_SELECTION_MODE>(*this, _SETTING_VALUE{0, mode});
}

std::uint32_t CZivuUsbDriver::GetSampleRateInfo(_SAMPLE_RATE_INFO& info) {
    return Get<IOCTL_GET_SAMPLE_RATE_INFO>(*this, info);
}

std::uint32_t CZivuUsbDriver::SetSampleRate(std::uint32_t rate) {
    return Set<IOCTL_SET_SAMPLE_RATE>(*this, _SETTING_VALUE{0, rate});
}

std::uint32_t CZivuUsbDriver::GetSyncModeInfo(const std::uint32_t& deviceId,
                                              _DEVICE_SYNC_MODE_INFO& info) {
    // The device id is the request's input and the record its output.
    return GetFor<IOCTL_GET_SYNC_MODE_INFO>(*this, deviceId, info);
}

std::uint32_t CZivuUsbDriver::SetSyncMode(const _SYNC_MODE_SELECTION& selection) {
    return Set<IOCTL_SET_SYNC_MODE>(*this, selection);
}

std::uint32_t CZivuUsbDriver::GetDeviceProperties(const std::uint32_t& deviceId,
                                                  _ZEL_USB_DEVICE_PROPERTIES& properties) {
    return GetFor<IOCTL_GET_DEVICE_PROPERTIES>(*this, deviceId, properties);
}

std::uint32_t CZivuUsbDriver::SetDeviceProperties(const _ZEL_USB_DEVICE_PROPERTIES& properties) {
    return Set<IOCTL_SET_DEVICE_PROPERTIES>(*this, properties);
}

std::uint32_t CZivuUsbDriver::GetChannelProperties(const std::uint32_t& channelId,
                                                   _ZEL_USB_CHANNEL_PROPERTIES& properties) {
    return GetFor<IOCTL_GET_CHANNEL_PROPERTIES>(*this, channelId, properties);
}

std::uint32_t CZivuUsbDriver::SetChannelProperties(const _ZEL_USB_CHANNEL_PROPERTIES& properties) {
    return Set<IOCTL_SET_CHANNEL_PROPERTIES>(*this, properties);
}

// Carries no payload. The setting functions send step 1 and then step 2 after a stream or WDM
// buffer set.
std::uint32_t CZivuUsbDriver::BufferChangeStep1() {
    return Signal<IOCTL_BUFFER_CHANGE_STEP1>(*this);
}

std::uint32_t CZivuUsbDriver::BufferChangeStep2() {
    return Signal<IOCTL_BUFFER_CHANGE_STEP2>(*this);
}

std::uint32_t CZivuUsbDriver::GetStreamBuffer(_STREAM_BUFFER_INFO& info) {
    return Get<IOCTL_GET_STREAM_BUFFER>(*this, info);
}

std::uint32_t CZivuUsbDriver::SetStreamBuffer(const _STREAM_BUFFER_INFO& info) {
    return Set<IOCTL_SET_STREAM_BUFFER>(*this, info);
}

std::uint32_t CZivuUsbDriver::GetAsioBuffer(_AUDIO_BUFFER_INFO& info) {
    return Get<IOCTL_GET_ASIO_BUFFER>(*this, info);
}

std::uint32_t CZivuUsbDriver::SetAsioBuffer(const _AUDIO_BUFFER_INFO& info) {
    return Set<IOCTL_SET_ASIO_BUFFER>(*this, info);
}

std::uint32_t CZivuUsbDriver::GetWdmBuffer(_AUDIO_BUFFER_INFO& info) {
    return Get<IOCTL_GET_WDM_BUFFER>(*this, info);
}

std::uint32_t CZivuUsbDriver::SetWdmBuffer(const _AUDIO_BUFFER_INFO& info) {
    return Set<IOCTL_SET_WDM_BUFFER>(*this, info);
}

std::uint32_t CZivuUsbDriver::GetStreamStatistics(_STREAM_STATISTICS& statistics) {
    return Get<IOCTL_GET_STREAM_STATISTICS>(*this, statistics);
}
