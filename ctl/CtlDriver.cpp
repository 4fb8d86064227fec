/*
 * Sends requests to the driver through a CDrv and turns each result into a Reading: status 0 with
 * a JSON value, or the failing status with a null value. Several readers write into CDrv members
 * rather than locals: the rate record and mode, the include-device-name value, and the device,
 * channel and sync-mode lists that its Load calls fill. So a read also refreshes what the CDrv
 * holds. Devices and channels come back as row structs, which DeviceJson and ChannelJson turn into
 * JSON. StatusText and NoDriverText build the messages commands print, and OpenDriver throws
 * kExitNoDriver with that text.
 */
#include "CtlDriver.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "Ctl.h"
#include "CtlError.h"
#include "driver/AsioName.h"
#include "driver/BufferScale.h"
#include "driver/SyncInfo.h"
#include "platform/DeviceIo.h"
#include "wire/RecordText.h"

namespace ctl {

std::string StatusText(std::uint32_t status) {
    // Room for "0x", eight hexadecimal digits and the terminator.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", status);
    std::string meaning;
    switch (status) {
        case ZIVU_STATUS_THREAD_FAILED:
            meaning = "the notification thread failed";
            break;
        case ZIVU_STATUS_NOT_OPEN:
            meaning = "the connection to the driver is not open";
            break;
        case ZIVU_STATUS_WRONG_INTERFACE:
            meaning = "the driver's interface version is not 2";
            break;
        case ZIVU_STATUS_STREAMING:
            meaning = "Audio Streaming is in progress";
            break;
        default:
            // Below the driver's own range, statuses are system errors.
            if (status < 0x10000) meaning = std::strerror(static_cast<int>(status));
    }
    std::string text = std::string("status ") + code;
    // The meaning in brackets appears only when one was found; a driver code that is not named
    // above prints as its hexadecimal code alone.
    if (!meaning.empty()) text += " (" + meaning + ")";
    return text;
}

std::string NoDriverText(std::uint32_t status) {
    std::string text = "no driver: " + StatusText(status);
    // An interface of another version is a driver that answers: starting one is no help.
    if (status != ZIVU_STATUS_WRONG_INTERFACE)
        text += "; " + std::string(platform::DriverStartHint());
    return text;
}

void OpenDriver(CDrv& drv) {
    // Any non-zero status from Open ends the command with kExitNoDriver.
    const std::uint32_t status = drv.Open(ZIVU_DRIVER_NAME);
    if (status != 0) throw CtlError(kExitNoDriver, NoDriverText(status));
}

std::string FieldString(const char* field, std::size_t size) {
    return std::string(FieldText(field, size));
}

Reading ReadVersion(CDrv& drv) {
    _DRIVER_VERSION_INFO info{};
    const std::uint32_t status = drv.GetDriverVersion(info);
    // On failure the value is null and status carries the driver's code, here and in the other
    // readers.
    if (status != 0) return {status, nullptr};
    const unsigned build = info.DriverBuild;  // read out of the packed record
    // Each version appears twice: once as a dotted string for people and once as separate numbers
    // for JSON readers.
    return {0,
            {{"interface",
              std::to_string(info.InterfaceMajor) + "." + std::to_string(info.InterfaceMinor)},
             {"interface_major", info.InterfaceMajor},
             {"interface_minor", info.InterfaceMinor},
             {"driver", std::to_string(info.DriverMajor) + "." + std::to_string(info.DriverMinor) +
                            "." + std::to_string(build)},
             {"driver_major", info.DriverMajor},
             {"driver_minor", info.DriverMinor},
             {"driver_build", build}}};
}

Reading ReadStreamDepth(CDrv& drv) {
    _STREAM_BUFFER_INFO info{};
    const std::uint32_t status = drv.GetStreamBuffer(info);
    if (status != 0) return {status, nullptr};
    return {0,
            {{"us", info.CurrentUs},
             {"minimum_us", info.MinimumUs},
             {"maximum_us", info.MaximumUs},
             {"step_us", info.StepUs}}};
}

Reading ReadAudioDepth(CDrv& drv, bool wdm, std::uint32_t rateHz) {
    _AUDIO_BUFFER_INFO info{};
    // wdm picks the WDM request, otherwise the ASIO one; both fill the same record layout.
    const std::uint32_t status = wdm ? drv.GetWdmBuffer(info) : drv.GetAsioBuffer(info);
    if (status != 0) return {status, nullptr};
    json samples = nullptr;
    // The depth stays in microseconds either way; only the sample count depends on the rate.
    if (rateHz != 0) samples = DepthToSamples(info.CurrentUs, info.SampleGranularity, rateHz);
    return {0,
            {{"us", info.CurrentUs},
             {"samples", samples},
             {"sample_granularity", info.SampleGranularity}}};
}

Reading ReadRate(CDrv& drv) {
    // Reads into the CDrv's own record, so drv keeps this reading in its member afterwards.
    _SAMPLE_RATE_INFO& info = drv.m_SampleRateInfo;
    std::uint32_t status = drv.GetSampleRateInfo(info);
    if (status != 0) return {status, nullptr};
    // A failed mode request does not fail the reading: the rate is still reported, with mode null.
    status = drv.GetRateSelectionMode(drv.m_RateSelectionMode);
    json mode = nullptr;
    // Only 0 (manual) and 1 (automatic) are named; any other value is reported as null.
    if (status == 0 && drv.m_RateSelectionMode <= 1)
        mode = drv.m_RateSelectionMode == 1 ? "automatic" : "manual";
    json rates = json::array();
    // Only the first UsableRateCount entries of Rates are listed.
    for (std::uint32_t i = 0; i < UsableRateCount(info); ++i) rates.push_back(info.Rates[i]);
    return {0, {{"hz", info.CurrentRate}, {"mode", mode}, {"rates_hz", rates}}};
}

Reading ReadClockSource(CDrv& drv) {
    const std::uint32_t status = drv.LoadSyncModes();
    if (status != 0) return {status, nullptr};
    // Like the synchronisation page: the first device's sources.
    const _DEVICE_SYNC_MODE_INFO* info = drv.m_SyncModes.GetAt(0);
    // No device means no sources: status 0 with a null value, which callers can tell apart from a
    // failed request.
    if (info == nullptr) return {0, nullptr};
    json sources = json::array();
    for (std::uint32_t i = 0; i < UsableSourceCount(*info); ++i) {
        sources.push_back({{"index", i},
                           {"id", info->Sources[i].SourceId},
                           {"name", FieldString(info->Sources[i].SourceName)}});
    }
    // When the current source is not among the listed ones, FindSourceIndex gives a negative
    // number, and index becomes null while id and name are still reported.
    const int current = FindSourceIndex(*info, info->CurrentSource.SourceId);
    return {0,
            {{"index", current < 0 ? json(nullptr) : json(current)},
             {"id", info->CurrentSource.SourceId},
             {"name", FieldString(info->CurrentSource.SourceName)},
             {"sources", sources}}};
}

Reading ReadDropOuts(CDrv& drv) {
    _STREAM_STATISTICS statistics{};
    const std::uint32_t status = drv.GetStreamStatistics(statistics);
    if (status != 0) return {status, nullptr};
    // The value is a bare number, not an object.
    return {0, statistics.DropOutCount};
}

Reading ReadIncludeDeviceName(CDrv& drv) {
    const std::uint32_t status = drv.GetIncludeDeviceName(drv.m_IncludeDeviceName);
    if (status != 0) return {status, nullptr};
    // The stored integer becomes a JSON boolean: any non-zero value counts as on.
    return {0, drv.m_IncludeDeviceName != 0};
}

std::vector<DeviceRow> ReadDevices(CDrv& drv, std::uint32_t& status) {
    // The rows are built from m_Devices even when LoadDevices fails, so whatever it did read is
    // still returned.
    status = drv.LoadDevices();
    std::vector<DeviceRow> rows;
    for (std::size_t i = 0; i < drv.m_Devices.GetSize(); ++i)
        rows.push_back({i, *drv.m_Devices.GetAt(i)});
    return rows;
}

json DeviceJson(const DeviceRow& row) {
    return {{"index", row.index},
            {"serial", FieldString(row.record.SerialNumber)},
            {"name", FieldString(row.record.DeviceName)},
            {"ranking", row.record.Ranking}};
}

std::vector<ChannelRow> ReadChannels(CDrv& drv, bool outputs, std::uint32_t& status) {
    CChannelArray& list = outputs ? drv.m_OutputChannels : drv.m_InputChannels;
    status = drv.LoadChannels(list, outputs);
    std::vector<ChannelRow> rows;
    // Each device record is read once, however many channels it has.
    std::map<std::uint32_t, std::pair<std::uint32_t, _ZEL_USB_DEVICE_PROPERTIES>> devices;
    // A channel's number on its device does not move when the ranking reorders the list.
    std::map<std::uint32_t, std::size_t> onDevice;
    for (std::size_t i = 0; i < list.GetSize(); ++i) {
        const _ZEL_USB_CHANNEL_PROPERTIES& channel = *list.GetAt(i);
        const std::uint32_t deviceId = channel.DeviceId;
        // The counter moves on before the device check, so a channel that is left out still takes
        // its number and the later channels keep theirs. Example: channels of devices A, A, B, A
        // are numbered 0, 1, 0, 2.
        const std::size_t number = onDevice[deviceId]++;
        // Device records are kept by id, failed reads included, so a device whose read failed is
        // not asked again for its other channels.
        auto found = devices.find(deviceId);
        if (found == devices.end()) {
            _ZEL_USB_DEVICE_PROPERTIES device{};
            const std::uint32_t deviceStatus = drv.GetDeviceProperties(deviceId, device);
            found = devices.emplace(deviceId, std::make_pair(deviceStatus, device)).first;
        }
        if (found->second.first != 0) {
            // A failure from LoadChannels comes first; otherwise the status of the first device
            // that failed is reported.
            if (status == 0) status = found->second.first;
            continue;
        }
        rows.push_back({outputs, i, number, channel, found->second.second});
    }
    return rows;
}

json ChannelJson(const ChannelRow& row, bool includeDeviceName) {
    // asio_name is built from the device name, the channel name and the include-device-name value
    // the caller passes in.
    const std::string deviceName = FieldString(row.device.DeviceName);
    const std::string name = FieldString(row.record.ChannelName);
    return {{"direction", row.output ? "output" : "input"},
            {"device_serial", FieldString(row.device.SerialNumber)},
            {"channel", row.channel},
            {"name", name},
            {"hardware_name", FieldString(row.record.HardwareName)},
            {"asio_name", AsioDisplayNameUtf8(deviceName, name, includeDeviceName)},
            {"device_name", deviceName}};
}

}  // namespace ctl
