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
    drv.m_SampleRateInfo.CurrentRate = rate;
    return drv.SetSampleRate(rate);
}

std::uint32_t SelectClockSource(CDrv& drv, int source) {
    _DEVICE_SYNC_MODE_INFO& info = *drv.m_SyncModes.GetAt(0);
    info.CurrentSource = info.Sources[source];
    return drv.ApplySyncModes();
}
