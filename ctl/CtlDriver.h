// zel-usb-ctl's connection to the driver and what it reads from it. Every reading is
// turned into one JSON value whose field names are documented in docs/zel-usb-ctl.md;
// the tables for people are printed from the same values.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/Drv.h"

namespace ctl {

// Fields are printed in the order they are documented in, not sorted.
using json = nlohmann::ordered_json;

// "status 0x00000016 (Invalid argument)", naming the driver's own codes too.
std::string StatusText(std::uint32_t status);

// "no driver: status ...; start the substitute driver with ...".
std::string NoDriverText(std::uint32_t status);

// Opens `drv`; when there is no driver to talk to, a CtlError with kExitNoDriver.
void OpenDriver(CDrv& drv);

// A reading: the value, or the status of the request that failed.
struct Reading {
    std::uint32_t status = 0;
    json value;
    bool Ok() const { return status == 0; }
};

// One connected device as the devices page lists it.
struct DeviceRow {
    std::size_t index;  // position in the driver's list (ranking order)
    _ZEL_USB_DEVICE_PROPERTIES record;
};

// One channel, with the device record it belongs to.
struct ChannelRow {
    bool output;
    std::size_t index;    // position in the driver's channel list of its direction
    std::size_t channel;  // number on its device, from 0: how a channel is named
    _ZEL_USB_CHANNEL_PROPERTIES record;
    _ZEL_USB_DEVICE_PROPERTIES device;
};

std::string FieldString(const char* field, std::size_t size);
template <std::size_t N>
std::string FieldString(const char (&field)[N]) {
    return FieldString(field, N);
}

Reading ReadVersion(CDrv& drv);
Reading ReadStreamDepth(CDrv& drv);
// `rateHz` 0: the rate is unknown and the sample count is null.
Reading ReadAudioDepth(CDrv& drv, bool wdm, std::uint32_t rateHz);
Reading ReadRate(CDrv& drv);
Reading ReadClockSource(CDrv& drv);
Reading ReadDropOuts(CDrv& drv);
Reading ReadIncludeDeviceName(CDrv& drv);

// The devices in the driver's order: drv.LoadDevices(). `status` is its first failure;
// the devices that could be read are listed all the same.
std::vector<DeviceRow> ReadDevices(CDrv& drv, std::uint32_t& status);
json DeviceJson(const DeviceRow& row);

// The channels of one direction: drv.LoadChannels(), then each channel's device record.
// A channel whose device record cannot be read is left out, as the channels page does.
std::vector<ChannelRow> ReadChannels(CDrv& drv, bool outputs, std::uint32_t& status);
json ChannelJson(const ChannelRow& row, bool includeDeviceName);

}  // namespace ctl
