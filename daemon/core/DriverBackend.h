// What a driver daemon plugs into the shared protocol host: the backend answers the
// control requests from whatever it drives (a simulation, the system's audio stack),
// lists its devices for the device-interface directory, and serialises what it keeps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "daemon/core/LoopWork.h"

namespace zeldaemon {

// What serving a request did: its status, and the notification code to queue when it
// changed the configuration (0: nothing changed).
struct Outcome {
    std::uint32_t status = 0;
    std::int32_t event = 0;
};

// A request whose answer comes later. Finish is called once, with the DriverCore's lock
// held (a backend's loop handlers and timers have it); a completion dropped unfinished
// answers EIO, so a client never waits for an answer that cannot come.
class Completion {
public:
    virtual ~Completion() = default;
    // `out` holds `outLength` bytes of output (ignored unless status is 0).
    virtual void Finish(Outcome outcome, const void* out, std::uint32_t outLength) = 0;
};

// One request as a backend sees it: sizes already checked against the contract, and the
// two notification requests never reach a backend.
class Request {
public:
    virtual ~Request() = default;
    std::uint32_t code = 0;
    const std::uint8_t* in = nullptr;  // inSize bytes
    std::uint32_t inSize = 0;
    std::uint8_t* out = nullptr;  // room for outSize bytes, all filled on success
    std::uint32_t outSize = 0;
    // Answers later: the Outcome returned by Handle is then ignored, and the connection's
    // next request waits until the completion finishes. Other connections go on.
    virtual std::unique_ptr<Completion> Defer() = 0;
};

// How a backend tells the host about changes it makes outside a request (a device
// arriving, another program changing a setting).
class BackendSink {
public:
    virtual ~BackendSink() = default;
    // The persistent state moved (to be saved); `eventCode` other than 0 is also queued
    // for every connection and signalled.
    virtual void Changed(std::int32_t eventCode) = 0;
    virtual void Notify(std::int32_t eventCode) = 0;
};

// The serving thread's loop as a backend uses it: handlers and timers run with the
// host's lock held, and whatever they change is announced and saved afterwards.
class BackendLoop {
public:
    virtual ~BackendLoop() = default;
    virtual bool Watch(int fd, std::uint32_t events, LoopHandler handler) = 0;
    virtual void Rewatch(int fd, std::uint32_t events) = 0;
    virtual void Unwatch(int fd) = 0;
    virtual void AddTimed(LoopTimed* timed) = 0;
    virtual void RemoveTimed(LoopTimed* timed) = 0;
};

// One entry of the device-interface directory.
struct DeviceEntry {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;
};

class DriverBackend {
public:
    virtual ~DriverBackend() = default;

    // Called once by the DriverCore that hosts the backend.
    void Bind(BackendSink& sink) { m_sink = &sink; }

    virtual Outcome Handle(Request& request) = 0;
    virtual std::vector<DeviceEntry> Devices() const = 0;
    // Everything the state file keeps.
    virtual nlohmann::json Persistent() const = 0;
    // A control command of the backend's own; nullopt for a name it does not know. Throws
    // std::runtime_error with the reason for a command it refuses.
    virtual std::optional<nlohmann::json> Command(const std::string& name,
                                                  const nlohmann::json& command) = 0;

    // Registers descriptors and timers once the server runs; false with the reason when
    // the backend cannot work. Detach undoes it before the loop goes.
    virtual bool Attach(BackendLoop&, std::string*) { return true; }
    virtual void Detach() {}

protected:
    BackendSink& Sink() { return *m_sink; }

private:
    BackendSink* m_sink = nullptr;
};

}  // namespace zeldaemon
