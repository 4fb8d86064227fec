/*
 * Implements the substitute driver's control requests as plain functions over SimState and lists
 * them in kRequests, a compile-time table sorted by code. The table's sizes come from
 * wire::kRequestSizes. FindRequest looks a code up by binary search, and the caller passes the
 * request's buffers to the handler. Getters fill a zeroed record and succeed unless an id is
 * unknown. Setters validate first and return no event when nothing changes. Otherwise they return
 * kEventConfigurationChanged, or kEventDevicesChanged for a ranking change. Refuse returns an
 * errno value, Fail a driver status.
 */
#include "simdriver/core/RequestHandlers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "simdriver/core/BufferHandlers.h"
#include "simdriver/core/DeviceRecords.h"
#include "simdriver/core/HandlerKit.h"
#include "simdriver/core/SimDevices.h"
#include "wire/RequestSizes.h"
#include "wire/ZivuUsbRecords.h"

namespace simdriver {
namespace {

using namespace handlers;

RequestOutcome GetDriverVersion(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    _DRIVER_VERSION_INFO info{};
    info.InterfaceMajor = s.version.interfaceMajor;
    info.InterfaceMinor = s.version.interfaceMinor;
    info.DriverMajor = s.version.driverMajor;
    info.DriverMinor = s.version.driverMinor;
    info.DriverBuild = s.version.driverBuild;
    Write(out, info);
    return Ok();
}

RequestOutcome GetIncludeDeviceName(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    Write(out, s.includeDeviceName);
    return Ok();
}

RequestOutcome SetIncludeDeviceName(SimState& s, const std::uint8_t* in, std::uint8_t*) {
    // Any 32-bit value is stored, not only 0 and 1; writing the current value back queues no
    // event.
    auto flag = Read<std::uint32_t>(in);
    if (flag == s.includeDeviceName) return Ok();
    s.includeDeviceName = flag;
    return Ok(kEventConfigurationChanged);
}

RequestOutcome GetDeviceList(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    _DEVICE_LIST list{};
    // At most ZIVU_MAX_DEVICES ids are listed, in the order of s.devices.
    std::size_t count = std::min(s.devices.size(), ZIVU_MAX_DEVICES);
    list.DeviceCount = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) list.DeviceIds[i] = s.devices[i].id;
    Write(out, list);
    return Ok();
}

RequestOutcome GetChannelLists(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    _CHANNEL_LISTS lists{};
    // Channels are gathered device by device. Each list stops growing at ZIVU_MAX_CHANNELS, so it
    // is the channels of later devices that are left out.
    for (const SimDevice& device : s.devices) {
        for (const SimChannel& channel : device.inputs)
            if (lists.InputCount < ZIVU_MAX_CHANNELS)
                lists.InputIds[lists.InputCount++] = channel.id;
        for (const SimChannel& channel : device.outputs)
            if (lists.OutputCount < ZIVU_MAX_CHANNELS)
                lists.OutputIds[lists.OutputCount++] = channel.id;
    }
    Write(out, lists);
    return Ok();
}

RequestOutcome GetClockMaster(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    _CLOCK_MASTER_INFO info{};
    std::memcpy(info.Reserved1, s.clockMasterReserved1.data(), 4);
    info.ClockMaster = s.clockMaster;
    std::memcpy(info.Reserved2, s.clockMasterReserved2.data(), 4);
    Write(out, info);
    return Ok();
}

RequestOutcome SetClockMaster(SimState& s, const std::uint8_t* in, std::uint8_t*) {
    auto info = Read<_CLOCK_MASTER_INFO>(in);
    // The reserved bytes must match what GetClockMaster hands out, and ClockMaster may only be 0
    // or 1.
    if (std::memcmp(info.Reserved1, s.clockMasterReserved1.data(), 4) != 0 ||
        std::memcmp(info.Reserved2, s.clockMasterReserved2.data(), 4) != 0 || info.ClockMaster > 1)
        return Refuse(EINVAL);
    if (info.ClockMaster == s.clockMaster) return Ok();
    s.clockMaster = info.ClockMaster;
    return Ok(kEventConfigurationChanged);
}

RequestOutcome GetRateSelectionMode(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    // The record's first field is always sent as zero.
    Write(out, _SETTING_VALUE{0, s.rateSelectionMode});
    return Ok();
}

RequestOutcome SetRateSelectionMode(SimState& s, const std::uint8_t* in, std::uint8_t*) {
    auto setting = Read<_SETTING_VALUE>(in);
    // Only 0 and 1 are accepted; the record's first field is not checked.
    if (setting.Value > 1) return Refuse(EINVAL);
    if (setting.Value == s.rateSelectionMode) return Ok();
    s.rateSelectionMode = setting.Value;
    return Ok(kEventConfigurationChanged);
}

RequestOutcome GetSampleRateInfo(SimState& s, const std::uint8_t*, std::uint8_t* out) {
    _SAMPLE_RATE_INFO info{};
    info.CurrentRate = s.currentRate;
    std::size_t count = std::min(s.rates.size(), ZIVU_MAX_RATES);
    info.RateCount = static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) info.Rates[i] = s.rates[i];
    Write(out, info);
    return Ok();
}

RequestOutcome SetSampleRate(SimState& s, const std::uint8_t* in, std::uint8_t*) {
    // This is checked before the input is read. While streaming, even a value absent from the list
    // gets the driver status rather than EINVAL.
    if (s.streaming) return Fail(ZIVU_STATUS_STREAMING);
    auto setting = Read<_SETTING_VALUE>(in);
    // Only a value present in s.rates is accepted; any other rate is refused with EINVAL.
    if (std::find(s.rates.begin(), s.rates.end(), setting.Value) == s.rates.end())
        return Refuse(EINVAL);
    if (setting.Value == s.currentRate) return Ok();
    s.currentRate = setting.Value;
    return Ok(kEventConfigurationChanged);
}

// A GET whose input is a device id and whose output is a record of that device.
template <typename Record, void (*Fill)(const SimDevice&, Record&)>
RequestOutcome GetDeviceRecord(SimState& s, const std::uint8_t* in, std::uint8_t* out) {
    // Fill is a template argument, so one function serves each record type. An unknown device id
    // gives ENODEV and leaves `out` unwritten.
    SimDevice* device = FindDevice(s, Read<std::uint32_t>(in));
    if (!device) return Refuse(ENODEV);
    Record record;
    Fill(*device, record);
    Write(out, record);
    return Ok();
}

RequestOutcome SetSyncMode(SimState& s, const std::uint8_t* in, std::uint8_t*) {
    auto selection = Read<_SYNC_MODE_SELECTION>(in);
    SimDevice* device = FindDevice(s, selection.DeviceId);
    if (!device) return Refuse(ENODEV);
    // The device is looked up first, so an unknown id gives ENODEV even while streaming.
    if (s.streaming) return Fail(ZIVU_STATUS_STREAMING);
    // A source matches only when both its context and its id agree. Its position in
    // device->sources becomes currentSource.
    auto it = std::find_if(
        device->sources.begin(), device->sources.end(), [&](const SimClockSource& source) {
            return source.context == selection.SourceContext && source.id == selection.SourceId;
        });
    if (it == device->sources.end()) return Refuse(EINVAL);
    auto index = static_cast<std::uint32_t>(it - device->sources.begin());
    if (index == device->currentSource) return Ok();
    device->currentSource = index;
    return Ok(kEventConfigurationChanged);
}

// Stores DeviceName and Ranking of the device the record identifies. Devices are listed
// by ranking; equal rankings keep their previous order, so a client that writes every
// device's new position one after the other ends with exactly that order.
RequestOutcome SetDeviceProperties(SimState& s, const std::uint8_t* in, std::uint8_t*) {
    auto record = Read<_ZEL_USB_DEVICE_PROPERTIES>(in);
    SimDevice* device = FindDevice(s, DeviceIdOf(record));
    if (!device) return Refuse(ENODEV);
    if (!DevicePreservedBytesMatch(record, *device)) return Refuse(EINVAL);
    // When both the name and the ranking change, the ranking's kEventDevicesChanged is the event
    // returned, since it is assigned last.
    std::int32_t event = 0;
    // The name is compared in its stored form, so bytes past the NUL or past the cut change
    // nothing.
    std::string name = StoredName(record.DeviceName, sizeof record.DeviceName);
    if (name != device->name) {
        device->name = name;
        event = kEventConfigurationChanged;
    }
    if (record.Ranking != device->ranking) {
        device->ranking = record.Ranking;
        SortByRanking(s);  // invalidates `device`
        event = kEventDevicesChanged;
    }
    return Ok(event);
}

RequestOutcome GetChannelProperties(SimState& s, const std::uint8_t* in, std::uint8_t* out) {
    // FindChannel also gives the owning device, the direction and the index, which the record's
    // preserved bytes encode.
    ChannelRef ref = FindChannel(s, Read<std::uint32_t>(in));
    if (!ref.channel) return Refuse(ENODEV);
    _ZEL_USB_CHANNEL_PROPERTIES record;
    FillChannelRecord(*ref.device, *ref.channel, ref.output, ref.index, record);
    Write(out, record);
    return Ok();
}

RequestOutcome SetChannelProperties(SimState& s, const std::uint8_t* in, std::uint8_t*) {
    auto record = Read<_ZEL_USB_CHANNEL_PROPERTIES>(in);
    ChannelRef ref = FindChannel(s, ChannelIdOf(record));
    if (!ref.channel) return Refuse(ENODEV);
    // The expected record is rebuilt for the same device, direction and index, so all of these
    // must agree with what was handed out.
    if (!ChannelPreservedBytesMatch(record, *ref.device, *ref.channel, ref.output, ref.index))
        return Refuse(EINVAL);
    std::string name = StoredName(record.ChannelName, sizeof record.ChannelName);
    // Only the channel name is taken from the record; an unchanged name returns no event.
    if (name == ref.channel->name) return Ok();
    ref.channel->name = name;
    return Ok(kEventConfigurationChanged);
}

// The sizes are the contract's; a code missing there does not compile.
constexpr RequestEntry Serve(std::uint32_t code, RequestHandler handler) {
    // Each entry's sizes are taken only from wire::kRequestSizes, so an entry and the contract can
    // never disagree about a size.
    const wire::RequestSizes& sizes = wire::kRequestSizes[wire::RequestIndex(code)];
    return {code, sizes.inSize, sizes.outSize, handler};
}

// Sorted by code, so that a request finds its entry by binary search.
constexpr RequestEntry kRequests[] = {
    Serve(IOCTL_GET_DRIVER_VERSION, GetDriverVersion),
    Serve(IOCTL_GET_INCLUDE_DEVICE_NAME, GetIncludeDeviceName),
    Serve(IOCTL_SET_INCLUDE_DEVICE_NAME, SetIncludeDeviceName),
    Serve(IOCTL_REGISTER_NOTIFICATION_EVENT, nullptr),
    Serve(IOCTL_GET_NOTIFICATION, nullptr),
    Serve(IOCTL_GET_DEVICE_LIST, GetDeviceList),
    Serve(IOCTL_GET_CHANNEL_LISTS, GetChannelLists),
    Serve(IOCTL_GET_CLOCK_MASTER, GetClockMaster),
    Serve(IOCTL_SET_CLOCK_MASTER, SetClockMaster),
    Serve(IOCTL_GET_RATE_SELECTION_MODE, GetRateSelectionMode),
    Serve(IOCTL_SET_RATE_SELECTION_MODE, SetRateSelectionMode),
    Serve(IOCTL_GET_SAMPLE_RATE_INFO, GetSampleRateInfo),
    Serve(IOCTL_SET_SAMPLE_RATE, SetSampleRate),
    Serve(IOCTL_GET_SYNC_MODE_INFO, GetDeviceRecord<_DEVICE_SYNC_MODE_INFO, FillSyncModeInfo>),
    Serve(IOCTL_SET_SYNC_MODE, SetSyncMode),
    Serve(IOCTL_GET_DEVICE_PROPERTIES,
          GetDeviceRecord<_ZEL_USB_DEVICE_PROPERTIES, FillDeviceRecord>),
    Serve(IOCTL_SET_DEVICE_PROPERTIES, SetDeviceProperties),
    Serve(IOCTL_GET_CHANNEL_PROPERTIES, GetChannelProperties),
    Serve(IOCTL_SET_CHANNEL_PROPERTIES, SetChannelProperties),
    Serve(IOCTL_BUFFER_CHANGE_STEP2, BufferChangeStep),
    Serve(IOCTL_BUFFER_CHANGE_STEP1, BufferChangeStep),
    Serve(IOCTL_GET_STREAM_BUFFER, GetStreamBuffer),
    Serve(IOCTL_SET_STREAM_BUFFER, SetStreamBuffer),
    Serve(IOCTL_GET_ASIO_BUFFER, GetAsioBuffer),
    Serve(IOCTL_SET_ASIO_BUFFER, SetAsioBuffer),
    Serve(IOCTL_GET_WDM_BUFFER, GetWdmBuffer),
    Serve(IOCTL_SET_WDM_BUFFER, SetWdmBuffer),
    Serve(IOCTL_GET_STREAM_STATISTICS, GetStreamStatistics),
};
// Equal counts mean no contract code is left out, given that the check below rules out duplicates
// and every listed code must exist in the contract.
static_assert(std::size(kRequests) == std::size(wire::kRequestSizes),
              "the driver serves every code of the contract");

constexpr bool ByCode(const RequestEntry& a, const RequestEntry& b) { return a.code < b.code; }
// FindRequest's binary search depends on this order; with a duplicate code, lower_bound would only
// ever reach the first of the two entries.
static_assert(std::is_sorted(std::begin(kRequests), std::end(kRequests), ByCode) &&
                  std::adjacent_find(std::begin(kRequests), std::end(kRequests),
                                     [](const RequestEntry& a, const RequestEntry& b) {
                                         return a.code == b.code;
                                     }) == std::end(kRequests),
              "the request table must be sorted by code without duplicates");

}  // namespace

// lower_bound returns the first entry whose code is not below `code`. That entry is the answer
// only when its code equals `code`, so a code between two entries or past the last one gives null.
const RequestEntry* FindRequest(std::uint32_t code) {
    const RequestEntry* it = std::lower_bound(
        std::begin(kRequests), std::end(kRequests), code,
        [](const RequestEntry& entry, std::uint32_t wanted) { return entry.code < wanted; });
    return it != std::end(kRequests) && it->code == code ? it : nullptr;
}

}  // namespace simdriver
