// The read commands: status, devices, channels.
#include <set>

#include "CmdSupport.h"
#include "CtlArgs.h"
#include "CtlCommands.h"
#include "CtlError.h"
#include "CtlTable.h"
#include "driver/BufferScale.h"
#include "driver/SyncInfo.h"

namespace ctl {

namespace {

// Builds the text shown in place of a reading that failed, with the driver status spelled out.
std::string Unavailable(std::uint32_t status) { return "unavailable (" + StatusText(status) + ")"; }

}  // namespace

// Microseconds become millisecond text. Samples are appended only when the depth has a "samples"
// key, and a null count is shown as unknown because no rate was read.
std::string DepthHuman(const json& depth) {
    std::string text = DepthMillisecondsText(depth["us"].get<std::uint32_t>()) + " ms";
    if (depth.contains("samples")) {
        const json& samples = depth["samples"];
        text += samples.is_null()
                    ? ", samples unknown (no rate)"
                    : ", " + std::to_string(samples.get<std::uint32_t>()) + " samples";
    }
    return text;
}

// The rate in kHz text, followed by the mode in parentheses, or "mode unknown" when the mode is
// null.
std::string RateHuman(const json& rate) {
    std::string text = RateKhzText(rate["hz"].get<std::uint32_t>());
    const json& mode = rate["mode"];
    text += mode.is_null() ? " (mode unknown)" : " (" + mode.get<std::string>() + ")";
    return text;
}

// A number that is in range is taken as a position first. A number out of range falls through to
// the serial search, so "3" with two rows matches a serial of "3". The result refers into rows, so
// rows must outlive it; callers keep rows in a local.
const DeviceRow& FindDevice(const std::vector<DeviceRow>& rows, const std::string& text,
                            const std::string& command) {
    std::size_t index = 0;
    if (ParseIndex(text, index)) {
        if (index < rows.size()) return rows[index];
    }
    for (const DeviceRow& row : rows)
        if (FieldString(row.record.SerialNumber) == text) return row;
    throw CtlError(kExitUsage,
                   "no device '" + text + "' (give its position in 'devices' or its serial number)",
                   command);
}

// Reads every value up front. Each reading carries its own status, so one failure does not stop
// the others. The JSON form prints every value as it was read, while the text form puts
// "unavailable (...)" on each line whose reading failed.
int CmdStatus(Context& context, const Words& words) {
    CommandArgs args("status", words, {"--json"});
    args.ExpectPositional(0, 0);
    CDrv& drv = context.Driver();

    const Reading version = ReadVersion(drv);
    std::uint32_t devicesStatus = 0;
    const std::vector<DeviceRow> devices = ReadDevices(drv, devicesStatus);
    const Reading rate = ReadRate(drv);
    // Both audio depths count samples at this rate; 0 is passed when the rate cannot be read.
    const std::uint32_t rateHz = rate.Ok() ? rate.value["hz"].get<std::uint32_t>() : 0;
    const Reading source = ReadClockSource(drv);
    const Reading stream = ReadStreamDepth(drv);
    const Reading asio = ReadAudioDepth(drv, false, rateHz);
    const Reading wdm = ReadAudioDepth(drv, true, rateHz);
    const Reading dropOuts = ReadDropOuts(drv);
    const Reading include = ReadIncludeDeviceName(drv);

    if (context.json || args.Has("--json")) {
        json deviceList = json::array();
        for (const DeviceRow& row : devices) deviceList.push_back(DeviceJson(row));
        PrintJson(context.out, {{"driver", version.value},
                                {"devices", deviceList},
                                {"rate", rate.value},
                                {"clock_source", source.value},
                                {"stream_depth", stream.value},
                                {"asio_depth", asio.value},
                                {"wdm_depth", wdm.value},
                                {"dropouts", dropOuts.value},
                                {"include_device_name", include.value}});
        return kExitOk;
    }

    std::vector<std::vector<std::string>> rows;
    // text takes the reading's value and is called only when the reading succeeded.
    auto line = [&](const std::string& what, const Reading& reading, auto&& text) {
        rows.push_back({what, reading.Ok() ? text(reading.value) : Unavailable(reading.status)});
    };
    line("Driver interface", version,
         [](const json& v) { return v["interface"].get<std::string>(); });
    line("Driver version", version, [](const json& v) { return v["driver"].get<std::string>(); });
    // A nonzero status means the list is partial; the count is followed by the reason.
    rows.push_back({"Devices", std::to_string(devices.size()) +
                                   (devicesStatus ? ", some " + Unavailable(devicesStatus) : "")});
    for (const DeviceRow& row : devices) {
        rows.push_back(
            {"  Device " + std::to_string(row.index),
             FieldString(row.record.SerialNumber) + "  " + FieldString(row.record.DeviceName)});
    }
    line("Sampling rate", rate, RateHuman);
    line("Clock source", source, [](const json& v) {
        return v.is_null() ? std::string("none (no device)") : v["name"].get<std::string>();
    });
    line("Stream buffer", stream, DepthHuman);
    line("ASIO buffer", asio, DepthHuman);
    line("WDM sound buffer", wdm, DepthHuman);
    line("Drop-outs", dropOuts,
         [](const json& v) { return std::to_string(v.get<std::uint32_t>()); });
    line("Include device name", include,
         [](const json& v) { return std::string(v.get<bool>() ? "on" : "off"); });
    for (const auto& row : rows) {
        std::string label = row[0];
        // Pads the labels to a column of 21 characters; std::max keeps a longer label from being
        // cut short.
        label.resize(std::max<std::size_t>(label.size(), 21), ' ');
        context.out << label << row[1] << '\n';
    }
    return kExitOk;
}

// The devices that were read are printed first. A failed read then throws, so partial output still
// ends with a refused exit code.
int CmdDevices(Context& context, const Words& words) {
    CommandArgs args("devices", words, {"--json"});
    args.ExpectPositional(0, 0);
    std::uint32_t status = 0;
    const std::vector<DeviceRow> devices = ReadDevices(context.Driver(), status);
    if (context.json || args.Has("--json")) {
        json list = json::array();
        for (const DeviceRow& row : devices) list.push_back(DeviceJson(row));
        PrintJson(context.out, list);
    } else {
        std::vector<std::vector<std::string>> rows;
        for (const DeviceRow& row : devices) {
            rows.push_back({std::to_string(row.index), FieldString(row.record.SerialNumber),
                            FieldString(row.record.DeviceName)});
        }
        PrintTable(context.out, {"#", "SERIAL", "NAME"}, rows);
    }
    if (status != 0)
        throw CtlError(kExitRefused, "not every device could be read: " + StatusText(status));
    return kExitOk;
}

int CmdChannels(Context& context, const Words& words) {
    CommandArgs args("channels", words, {"--json", "--input", "--output"}, {"--device"});
    args.ExpectPositional(0, 0);
    CDrv& drv = context.Driver();
    std::string serial;  // only this device's channels, when given
    // The device is resolved to its serial once, before any channel is read, and every channel row
    // is compared against that serial.
    if (const std::string* device = args.Value("--device")) {
        const std::vector<DeviceRow> devices = DevicesToSearch(drv);
        serial = FieldString(FindDevice(devices, *device, "channels").record.SerialNumber);
    }
    const Reading include = ReadIncludeDeviceName(drv);
    // Like the channels page: a flag that cannot be read counts as off.
    const bool includeDeviceName = include.Ok() && include.value.get<bool>();

    std::uint32_t firstFailure = 0;
    json list = json::array();
    std::vector<std::vector<std::string>> rows;
    for (const bool outputs : Directions(args, "channels")) {
        std::uint32_t status = 0;
        for (const ChannelRow& row : ReadChannels(drv, outputs, status)) {
            // With --device given, rows of other devices are skipped but still read.
            if (!serial.empty() && FieldString(row.device.SerialNumber) != serial) continue;
            const json channel = ChannelJson(row, includeDeviceName);
            list.push_back(channel);
            rows.push_back({channel["direction"].get<std::string>(),
                            channel["device_serial"].get<std::string>(),
                            std::to_string(row.channel), channel["device_name"].get<std::string>(),
                            channel["name"].get<std::string>(),
                            channel["hardware_name"].get<std::string>(),
                            channel["asio_name"].get<std::string>()});
        }
        // Keeps the first failure: the output direction's status is kept only if the input
        // direction succeeded.
        if (firstFailure == 0) firstFailure = status;
    }
    if (context.json || args.Has("--json")) {
        PrintJson(context.out, list);
    } else {
        PrintTable(context.out,
                   {"DIR", "SERIAL", "#", "DEVICE", "NAME", "HARDWARE NAME", "ASIO NAME"}, rows);
    }
    // Thrown only after the table or the JSON is printed, so the rows that were read are still
    // shown.
    if (firstFailure != 0) {
        throw CtlError(kExitRefused,
                       "not every channel could be read: " + StatusText(firstFailure));
    }
    return kExitOk;
}

}  // namespace ctl
