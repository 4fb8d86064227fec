/*
 * Gives get and set their shared ways to fail and to look things up. Driver statuses become
 * refusals through Refused, which Must and the device and channel readers call. AllDevices refuses
 * on any read failure, while DevicesToSearch and ChannelsToSearch refuse only when nothing at all
 * could be read, so a lookup can still succeed over partial rows. FindChannel builds on both
 * readers.
 */
#include "CmdSupport.h"

#include "CtlError.h"

namespace ctl {

[[noreturn]] void Refused(const std::string& what, std::uint32_t status) {
    // Refusals carry kExitRefused, so Run prints no synopsis after them.
    throw CtlError(kExitRefused, what + ": " + StatusText(status));
}

json Must(const Reading& reading, const std::string& what) {
    if (!reading.Ok()) Refused("cannot read the " + what, reading.status);
    return reading.value;
}

std::vector<bool> Directions(const CommandArgs& args, const std::string& command) {
    const bool input = args.Has("--input"), output = args.Has("--output");
    if (input && output)
        throw CtlError(kExitUsage, "--input and --output exclude each other", command);
    if (input) return {false};
    if (output) return {true};
    // With neither option given, both directions come back, inputs first.
    return {false, true};
}

bool Outputs(const CommandArgs& args, const std::string& command) {
    const std::vector<bool> directions = Directions(args, command);
    // Outputs calls Directions, so giving both options yields its "exclude each other" error.
    // Giving neither yields "give one of", because the list then has two entries.
    if (directions.size() != 1)
        throw CtlError(kExitUsage, "give one of --input or --output", command);
    return directions[0];
}

std::vector<DeviceRow> AllDevices(CDrv& drv) {
    std::uint32_t status = 0;
    std::vector<DeviceRow> rows = ReadDevices(drv, status);
    if (status != 0) Refused("cannot read the devices", status);
    return rows;
}

std::vector<DeviceRow> DevicesToSearch(CDrv& drv) {
    std::uint32_t status = 0;
    std::vector<DeviceRow> rows = ReadDevices(drv, status);
    // Rows that were read come back even with a nonzero status. Only an empty result is refused.
    if (status != 0 && rows.empty()) Refused("cannot read the devices", status);
    return rows;
}

std::vector<ChannelRow> ChannelsToSearch(CDrv& drv, bool outputs) {
    std::uint32_t status = 0;
    std::vector<ChannelRow> rows = ReadChannels(drv, outputs, status);
    if (status != 0 && rows.empty()) Refused("cannot read the channels", status);
    return rows;
}

ChannelRow FindChannel(CDrv& drv, bool outputs, const std::string& device,
                       const std::string& channel, const std::string& command) {
    // The device is resolved first, and channels are then matched against its serial number.
    const std::string serial =
        FieldString(FindDevice(DevicesToSearch(drv), device, command).record.SerialNumber);
    const std::vector<ChannelRow> rows = ChannelsToSearch(drv, outputs);
    std::size_t number = 0;
    std::size_t count = 0;
    const bool isNumber = ParseIndex(channel, number);
    for (const ChannelRow& row : rows) {
        if (FieldString(row.device.SerialNumber) != serial) continue;
        ++count;
        // A channel word that is not a number never matches. The loop still runs to the end so
        // that `count` holds how many channels the device has for the message.
        if (isNumber && row.channel == number) return row;
    }
    const char* direction = outputs ? "output" : "input";
    throw CtlError(kExitUsage,
                   "no " + std::string(direction) + " channel '" + channel + "' on device " +
                       serial + " (it has " + std::to_string(count) + ", numbered from 0)",
                   command);
}

const char* DepthName(const std::string& item) {
    if (item == "stream-depth") return "stream buffer depth";
    if (item == "asio-depth") return "ASIO buffer depth";
    // Any item other than the two named above gets the WDM name.
    return "WDM sound buffer depth";
}

}  // namespace ctl
