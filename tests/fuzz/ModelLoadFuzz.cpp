// The panel's model reading arbitrary driver answers: every load and read the pages
// make, then the texts the pages show, each read only within its record.
#include <cstdint>
#include <string>

#include "FakeDeviceIo.h"
#include "driver/Drv.h"
#include "wire/RecordText.h"

namespace {

// What a page does with a record's texts: takes them for display.
std::size_t Show(std::string_view text) { return text.size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzzio::SetReplies(data + 1, size - 1, (data[0] & 1) == 0);
    CDrv drv;
    if (drv.Open(ZIVU_DRIVER_NAME) != 0) return 0;

    std::size_t shown = 0;
    drv.LoadDevices();
    for (std::size_t i = 0; i < drv.m_Devices.GetSize(); ++i) {
        const _ZEL_USB_DEVICE_PROPERTIES& device = *drv.m_Devices.GetAt(i);
        shown += Show(FieldText(device.DeviceName)) + Show(FieldText(device.SerialNumber));
    }
    drv.LoadSyncModes();
    for (std::size_t i = 0; i < drv.m_SyncModes.GetSize(); ++i) {
        const _DEVICE_SYNC_MODE_INFO& info = *drv.m_SyncModes.GetAt(i);
        shown += Show(FieldText(info.CurrentSource.SourceName));
        for (std::size_t s = 0; s < info.SourceCount && s < ZIVU_MAX_SOURCES; ++s)
            shown += Show(FieldText(info.Sources[s].SourceName));
    }
    drv.LoadChannels(drv.m_InputChannels, false);
    drv.LoadChannels(drv.m_OutputChannels, true);
    for (CChannelArray* list : {&drv.m_InputChannels, &drv.m_OutputChannels})
        for (std::size_t i = 0; i < list->GetSize(); ++i)
            shown += Show(FieldText(list->GetAt(i)->HardwareName)) +
                     Show(FieldText(list->GetAt(i)->ChannelName));

    drv.GetIncludeDeviceName(drv.m_IncludeDeviceName);
    drv.GetClockMaster(drv.m_ClockMaster);
    drv.GetRateSelectionMode(drv.m_RateSelectionMode);
    drv.GetSampleRateInfo(drv.m_SampleRateInfo);
    _STREAM_BUFFER_INFO stream{};
    drv.GetStreamBuffer(stream);
    _AUDIO_BUFFER_INFO asio{}, wdm{};
    drv.GetAsioBuffer(asio);
    drv.GetWdmBuffer(wdm);
    _STREAM_STATISTICS statistics{};
    drv.GetStreamStatistics(statistics);
    _DRIVER_NOTIFICATION notification{};
    while (drv.GetNotification(notification) == 0) {
    }

    // Editing a name and writing the records back, as the rename dialogs and Apply do.
    if (_ZEL_USB_DEVICE_PROPERTIES* device = drv.m_Devices.GetAt(0))
        StoreName(device->DeviceName, std::string(shown % 64, 'x'));
    drv.ApplyDevices();
    drv.ApplySyncModes();
    drv.Close();
    return 0;
}
