/*
 * Connects the daemon's request path and command interface to the simulated driver state held in
 * m_state. Handle forwards a control request to the handler that FindRequest gives and passes back
 * its status and event. Plug, Unplug and the setters change m_state directly and report through
 * Sink().Changed. Command maps named JSON commands onto those methods. StateToJson serves both the
 * persistent state and the dump command.
 */
#include "simdriver/core/SimBackend.h"

#include <cerrno>

#include "daemon/core/CommandFields.h"
#include "simdriver/core/RequestHandlers.h"
#include "simdriver/core/StateJson.h"

namespace simdriver {

using nlohmann::json;
using zeldaemon::CommandError;
using zeldaemon::Field;

zeldaemon::Outcome SimBackend::Handle(zeldaemon::Request& request) {
    const RequestEntry* entry = FindRequest(request.code);
    // Unknown codes and the two notification codes, whose entries carry no handler, both answer
    // ENOTTY here.
    if (!entry || !entry->handler) return {ENOTTY, 0};
    RequestOutcome outcome = entry->handler(m_state, request.in, request.out);
    return {outcome.status, outcome.event};
}

std::vector<zeldaemon::DeviceEntry> SimBackend::Devices() const {
    std::vector<zeldaemon::DeviceEntry> entries;
    // Each plugged device is listed by its serial alone, in the order of m_state.devices; the two
    // leading fields are left 0.
    for (const SimDevice& device : m_state.devices) entries.push_back({0, 0, device.serial});
    return entries;
}

json SimBackend::Persistent() const { return StateToJson(m_state); }

bool SimBackend::Plug(const PlugOptions& options, std::string* serial, std::string* error) {
    std::string plugged = PlugDevice(m_state, options, error);
    // PlugDevice signals failure with an empty serial and fills `error` itself; nothing is
    // notified then.
    if (plugged.empty()) return false;
    if (serial) *serial = plugged;
    // kEventDevicesChanged is sent only after a successful plug; Unplug does the same after a
    // successful removal.
    Sink().Changed(kEventDevicesChanged);
    return true;
}

bool SimBackend::Unplug(const std::string& serial, std::string* error) {
    if (!UnplugDevice(m_state, serial)) {
        if (error) *error = "no device with serial " + serial + " is plugged";
        return false;
    }
    Sink().Changed(kEventDevicesChanged);
    return true;
}

void SimBackend::SetStreaming(bool streaming) {
    // Setting the same streaming state again sends no notification; a change sends event 0.
    if (m_state.streaming == streaming) return;
    m_state.streaming = streaming;
    Sink().Changed(0);
}

void SimBackend::SetDropouts(std::uint32_t count) {
    // Unlike SetStreaming, every call notifies, even when the count is unchanged.
    m_state.dropouts = count;
    Sink().Changed(0);
}

void SimBackend::SetVersion(std::uint8_t interfaceMajor, std::uint8_t interfaceMinor) {
    m_state.version.interfaceMajor = interfaceMajor;
    m_state.version.interfaceMinor = interfaceMinor;
    Sink().Changed(0);
}

void SimBackend::SetDriverVersion(std::uint8_t major, std::uint8_t minor, std::uint32_t build) {
    m_state.version.driverMajor = major;
    m_state.version.driverMinor = minor;
    m_state.version.driverBuild = build;
    Sink().Changed(0);
}

// Returns nullopt for a name it does not handle and a JSON result otherwise. Failures from Plug
// and Unplug are thrown as CommandError carrying their message.
std::optional<json> SimBackend::Command(const std::string& name, const json& c) {
    if (name == "plug") {
        PlugOptions options;
        options.serial = Field<std::string>(c, "serial", "");
        options.name = Field<std::string>(c, "name", "");
        options.inputs = Field<int>(c, "inputs", options.inputs);
        options.outputs = Field<int>(c, "outputs", options.outputs);
        // Omitted counts keep PlugOptions' defaults, while serial and name default to empty.
        options.sources = Field<int>(c, "sources", options.sources);
        std::string serial, error;
        if (!Plug(options, &serial, &error)) throw CommandError(error);
        const SimDevice* device = FindDeviceBySerial(m_state, serial);
        // The id is reported as 0 when the serial cannot be found again after plugging.
        return json{{"serial", serial}, {"id", device ? device->id : 0}};
    }
    if (name == "unplug") {
        std::string error;
        if (!Unplug(Field<std::string>(c, "serial"), &error)) throw CommandError(error);
        return json(nullptr);
    }
    if (name == "stream") {
        SetStreaming(Field<bool>(c, "on"));
        return json(nullptr);
    }
    if (name == "version") {
        SetVersion(Field<std::uint8_t>(c, "major"), Field<std::uint8_t>(c, "minor"));
        // The driver version changes only when driver_major is present; the interface version
        // changes on every call.
        if (c.contains("driver_major")) {
            SetDriverVersion(Field<std::uint8_t>(c, "driver_major"),
                             Field<std::uint8_t>(c, "driver_minor"),
                             Field<std::uint32_t>(c, "driver_build"));
        }
        return json(nullptr);
    }
    if (name == "dropouts") {
        SetDropouts(Field<std::uint32_t>(c, "count"));
        return json(nullptr);
    }
    if (name == "dump") return StateToJson(m_state);
    return std::nullopt;
}

}  // namespace simdriver
