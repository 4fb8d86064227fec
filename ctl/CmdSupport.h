// What get and set share: failing with the driver's status, reading what a command looks
// things up in, finding a channel, naming a depth.
#pragma once

#include <string>
#include <vector>

#include "CtlArgs.h"
#include "CtlCommands.h"

namespace ctl {

[[noreturn]] void Refused(const std::string& what, std::uint32_t status);

// The reading's value, or a refusal naming `what`.
json Must(const Reading& reading, const std::string& what);

// The directions asked for (false: inputs, true: outputs): the one given with --input or
// --output, both when neither is given. Giving both is a usage error, as everywhere.
std::vector<bool> Directions(const CommandArgs& args, const std::string& command);

// The direction given with --input or --output; exactly one is required.
bool Outputs(const CommandArgs& args, const std::string& command);

// Every device, or a refusal when one of them cannot be read.
std::vector<DeviceRow> AllDevices(CDrv& drv);

// What a device or channel is looked up in: the items that could be read, or a refusal
// when none could.
std::vector<DeviceRow> DevicesToSearch(CDrv& drv);
std::vector<ChannelRow> ChannelsToSearch(CDrv& drv, bool outputs);

// Channel `channel` (its number, from 0) on the device that `device` names (position in
// 'devices' or serial number); usage error of `command` when there is none.
ChannelRow FindChannel(CDrv& drv, bool outputs, const std::string& device,
                       const std::string& channel, const std::string& command);

// "ASIO buffer depth" for "asio-depth", and so on.
const char* DepthName(const std::string& item);

}  // namespace ctl
