// What LinuxAudioBackend learns from the running audio stack: cards as they come and go,
// and the live facts it answers from (the running rate, the forced rate, drop-outs). The
// PipeWire feed is the real one; tests give the backend a fake.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "daemon/core/DriverBackend.h"
#include "driverd/alsa/CardControls.h"

namespace driverd {

// A USB sound card as the daemon mirrors it.
struct MirrorCard {
    int card = -1;        // ALSA card number
    std::string key;      // USB serial, or vid:pid@port without one
    std::string port;     // the USB port path when the key is the serial, else empty
    std::string serial;   // what the panel shows as the serial: the USB serial or the key
    std::string product;  // the USB product name (the device's default name)
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    unsigned inputs = 0;          // capture channels
    unsigned outputs = 0;         // playback channels
    std::vector<unsigned> rates;  // offered by the card, ascending
    unsigned stepUs = 0;          // USB packet interval; 0 unknown
    ClockSelector clock;          // as read at arrival
    int clockError = 0;           // errno when the selector could not be read
};

class LiveFeed {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void CardArrived(const MirrorCard& card) = 0;
        virtual void CardLeft(int card) = 0;
        // The rate the graph runs at, or the forced one, may have changed.
        virtual void RateMaybeChanged() = 0;
    };
    virtual ~LiveFeed() = default;

    // Starts following the stack on the daemon's loop; false with the reason when it
    // cannot (a feed that retries later answers true).
    virtual bool Start(zeldaemon::BackendLoop& loop, Listener& listener, std::string* error) = 0;
    virtual void Stop() = 0;

    virtual unsigned RunningRate(int card) const = 0;     // 0 while no node of the card runs
    virtual unsigned ForcedRate() const = 0;              // 0 when none is forced
    virtual unsigned GraphRate() const = 0;               // the server's clock.rate; 0 unknown
    virtual unsigned ForcedQuantum() const = 0;           // clock.force-quantum; 0 none
    virtual unsigned MaxQuantum() const = 0;              // clock.max-quantum; 0 unknown
    virtual unsigned RunningQuantum(int card) const = 0;  // 0 while unknown
    virtual std::uint64_t Dropouts(int card) = 0;
    // What the feed sees, for the status command.
    virtual nlohmann::json Status() const = 0;
};

}  // namespace driverd
