// What LinuxAudioBackend learns from the running audio stack: cards as they come and go,
// and the live facts it answers from (the running rate, the forced rate, drop-outs). The
// PipeWire feed is the real one; tests give the backend a fake.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "daemon/core/DriverBackend.h"
#include "driverd/alsa/CardControls.h"
#include "driverd/core/Quantum.h"

namespace driverd {

// A USB sound card as the daemon mirrors it.
struct MirrorCard {
    int card = -1;        // ALSA card number
    std::string key;      // USB serial, or vid:pid@port without one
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
        // Another program wrote a key of the settings metadata.
        virtual void SettingChanged(const std::string& /*key*/) { RateMaybeChanged(); }
        // PipeWire's side is (again) there to take the daemon's settings: after a
        // (re)connection, once the settings metadata and the cards' nodes are known.
        virtual void ReadyForSettings() {}
        // A card's clock selector or a validity changed, whoever did it.
        virtual void ClockChanged(int /*card*/, const ClockSelector& /*clock*/) {}
        // The number of pro-audio (JACK API) clients in the graph changed.
        virtual void JackClientsChanged() {}
    };
    // Answers a write: 0, or a positive errno (or driver status).
    using Done = std::function<void(std::uint32_t status)>;
    // A clock-source write: answered once (Done, or TimedOut at its deadline), and once
    // more when a timed-out write ends after all (Landed).
    using ClockReport = std::function<void(CardControls::WriteKind kind, std::uint32_t status)>;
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

    // Writes a key of the settings metadata and answers once it reads back; a write the
    // server has not taken by its deadline is answered ETIMEDOUT, then once more when it
    // ends after all.
    virtual void WriteSetting(const std::string& /*key*/, unsigned /*value*/, Done done) {
        done(ENOTCONN);
    }
    // Writes the headroom of every node of the card and answers once they report it.
    virtual void WriteHeadroom(int /*card*/, unsigned /*frames*/, Done done) { done(ENOTCONN); }
    // The headroom the card's nodes report (all the same), nothing when unknown.
    virtual std::optional<unsigned> Headroom(int /*card*/) const { return std::nullopt; }
    virtual int JackClients() const { return 0; }
    // The quantum the graph runs when nobody asks for another (clock.quantum); 0 unknown.
    virtual unsigned DefaultQuantum() const { return 0; }
    // How the server turns a quantum into the one it runs.
    virtual QuantumServer Server() const { return {}; }
    // The kernel says the card streams (stream0 "Running"), read now.
    virtual bool Streaming(int /*card*/) const { return false; }
    // Starts writing clock source `index`; 0 when started (the answer comes through
    // `report`), else the status to answer at once.
    virtual std::uint32_t WriteClock(int /*card*/, unsigned /*index*/, ClockReport /*report*/) {
        return EOPNOTSUPP;
    }
    // What the feed sees, for the status command.
    virtual nlohmann::json Status() const = 0;
};

}  // namespace driverd
