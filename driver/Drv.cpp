#include "Drv.h"

#include <algorithm>

CDrv theDrv;

namespace {

// Keeps the earliest failure of a load or apply that tries every item.
void NoteFailure(std::uint32_t& firstFailure, std::uint32_t status) {
    if (firstFailure == ZIVU_STATUS_SUCCESS) firstFailure = status;
}

template <typename Record>
using ReadOne = std::uint32_t (CZivuUsbDriver::*)(const std::uint32_t&, Record&);

// Reads one record per id into `list`, in list order. Every id is tried; an item whose
// request fails is left out and the earliest failure is the result. The ids sit in a
// packed record, so they are read by value, never through a pointer.
template <typename Record, std::size_t Capacity>
std::uint32_t LoadRecords(CZivuUsbDriver& driver, CRecordArray<Record>& list,
                          const std::uint32_t (&ids)[Capacity], std::uint32_t count,
                          ReadOne<Record> readOne) {
    std::uint32_t firstFailure = ZIVU_STATUS_SUCCESS;
    // A driver that reports more entries than its record holds is read only as far as
    // the record goes.
    const std::size_t valid = std::min<std::size_t>(count, Capacity);
    for (std::size_t i = 0; i < valid; ++i) {
        const std::uint32_t id = ids[i];
        auto record = std::make_unique<Record>();
        const std::uint32_t status = (driver.*readOne)(id, *record);
        if (status == ZIVU_STATUS_SUCCESS) {
            list.Add(std::move(record));
        } else {
            NoteFailure(firstFailure, status);
        }
    }
    return firstFailure;
}

// Empties `list`, then reads the device list and one record per listed device.
template <typename Record>
std::uint32_t LoadPerDevice(CZivuUsbDriver& driver, CRecordArray<Record>& list,
                            ReadOne<Record> readOne) {
    list.RemoveAll();
    _DEVICE_LIST deviceList{};
    const std::uint32_t status = driver.GetDeviceList(deviceList);
    if (status != ZIVU_STATUS_SUCCESS) return status;
    return LoadRecords(driver, list, deviceList.DeviceIds, deviceList.DeviceCount, readOne);
}

// Sends every record of `list`, in list order; the earliest failure is the result.
template <typename Record, typename SendOne>
std::uint32_t ApplyRecords(const CRecordArray<Record>& list, SendOne sendOne) {
    std::uint32_t firstFailure = ZIVU_STATUS_SUCCESS;
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        const std::uint32_t status = sendOne(*list.GetAt(i));
        if (status != ZIVU_STATUS_SUCCESS) NoteFailure(firstFailure, status);
    }
    return firstFailure;
}

}  // namespace

CDrv::CDrv() = default;

// The lists free their records here; the base class then closes the connection.
CDrv::~CDrv() = default;

std::uint32_t CDrv::LoadDevices() {
    return LoadPerDevice(*this, m_Devices, &CZivuUsbDriver::GetDeviceProperties);
}

std::uint32_t CDrv::LoadSyncModes() {
    return LoadPerDevice(*this, m_SyncModes, &CZivuUsbDriver::GetSyncModeInfo);
}

std::uint32_t CDrv::LoadChannels(CChannelArray& list, bool outputs) {
    list.RemoveAll();
    _CHANNEL_LISTS channelLists{};
    const std::uint32_t status = GetChannelLists(channelLists);
    if (status != ZIVU_STATUS_SUCCESS) return status;
    const ReadOne<_ZEL_USB_CHANNEL_PROPERTIES> readOne = &CZivuUsbDriver::GetChannelProperties;
    if (outputs) {
        return LoadRecords(*this, list, channelLists.OutputIds, channelLists.OutputCount, readOne);
    }
    return LoadRecords(*this, list, channelLists.InputIds, channelLists.InputCount, readOne);
}

std::uint32_t CDrv::ApplyDevices() {
    return ApplyRecords(m_Devices, [this](const _ZEL_USB_DEVICE_PROPERTIES& properties) {
        return SetDeviceProperties(properties);
    });
}

std::uint32_t CDrv::ApplySyncModes(const _SYNC_MODE_ENTRY* firstDeviceSource) {
    const _DEVICE_SYNC_MODE_INFO* first = m_SyncModes.GetAt(0);
    return ApplyRecords(m_SyncModes, [&](const _DEVICE_SYNC_MODE_INFO& info) {
        const _SYNC_MODE_ENTRY& source =
            firstDeviceSource && &info == first ? *firstDeviceSource : info.CurrentSource;
        const _SYNC_MODE_SELECTION selection{info.DeviceId, source.SourceContext, source.SourceId};
        return SetSyncMode(selection);
    });
}
