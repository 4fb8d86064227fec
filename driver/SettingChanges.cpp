#include "SettingChanges.h"

namespace {

std::uint32_t PutIntoEffect(CZivuUsbDriver& drv, std::uint32_t setStatus) {
    drv.BufferChangeStep1();
    drv.BufferChangeStep2();
    return setStatus;
}

}  // namespace

std::uint32_t SendStreamBuffer(CZivuUsbDriver& drv, const _STREAM_BUFFER_INFO& info) {
    return PutIntoEffect(drv, drv.SetStreamBuffer(info));
}

std::uint32_t SendWdmBuffer(CZivuUsbDriver& drv, const _AUDIO_BUFFER_INFO& info) {
    return PutIntoEffect(drv, drv.SetWdmBuffer(info));
}

std::uint32_t SendAsioBuffer(CZivuUsbDriver& drv, const _AUDIO_BUFFER_INFO& info) {
    return drv.SetAsioBuffer(info);
}

std::uint32_t SelectSampleRate(CDrv& drv, std::uint32_t rate) {
    const std::uint32_t status = drv.SetSampleRate(rate);
    if (status == 0) drv.m_SampleRateInfo.CurrentRate = rate;
    return status;
}

std::uint32_t SelectClockSource(CDrv& drv, int source) {
    // No device listed (it went away since the page loaded): nothing to send.
    if (drv.m_SyncModes.GetAt(0) == nullptr) return ZIVU_STATUS_NOT_OPEN;
    _DEVICE_SYNC_MODE_INFO& first = *drv.m_SyncModes.GetAt(0);
    const _SYNC_MODE_ENTRY chosen = first.Sources[source];
    const std::uint32_t status = drv.ApplySyncModes(&chosen);
    // A refused source must not enter the model as if the driver ran it.
    if (status == 0) first.CurrentSource = chosen;
    return status;
}
