// The audio settings writes of zel-usb-driverd: the sampling rate and its mode, the clock
// master, the ASIO, WDM and stream depths and the clock source. Each write is put into
// effect through the live feed and answered once it reads back (a mismatch is an error,
// never a success); what the user chose is kept in ChosenSettings and put into effect
// again when PipeWire or a card comes back. Changes another program makes to the same
// settings are adopted and announced, not fought.
//
//   rate        clock.force-rate (manual mode; automatic forces none), only a rate
//               every card offers; refused while a card is held outside PipeWire
//   ASIO depth  clock.force-quantum while a pro-audio (JACK API) client exists
//   WDM depth   clock.max-quantum
//   stream      each node's api.alsa.headroom, per card
//   clock       the card's selector, on its worker; refused while the card streams
// Depths are reported as they run (PipeWire may round a quantum down).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daemon/core/DriverBackend.h"
#include "driverd/core/ChosenSettings.h"
#include "driverd/core/LiveFeed.h"

namespace driverd {

// What the writes need of the backend's mirror.
class SettingHost {
public:
    virtual ~SettingHost() = default;
    virtual LiveFeed& Feed() = 0;
    virtual std::vector<const MirrorCard*> Cards() const = 0;  // in list order
    virtual const MirrorCard* CardOfDevice(std::uint32_t deviceId) const = 0;
    virtual std::vector<unsigned> OfferedRates() const = 0;
    virtual std::uint32_t CurrentRate() const = 0;
    // The mirror follows a clock-source write the card took.
    virtual void SourceSelected(int card, unsigned index) = 0;
    virtual zeldaemon::BackendSink& Announce() = 0;
};

class SettingWrites {
public:
    SettingWrites(SettingHost& host, ChosenSettings& chosen);
    ~SettingWrites();

    // The answer for the requests it owns (the settings' writes and the reads of what
    // they keep); nothing for any other.
    std::optional<zeldaemon::Outcome> Handle(zeldaemon::Request& request);

    // The ASIO or WDM depth a client reads now, in µs (0 when none can be told): it moves
    // with the running quantum when nothing is chosen or forced.
    std::uint32_t ShownDepthUs(bool asio) const;

    // Puts PipeWire's side of the chosen settings into effect where it differs.
    void Reapply();
    void CardArrived(const MirrorCard& card);
    // Another program wrote a settings key: adopt it.
    void SettingChanged(const std::string& key);
    // The card's selector moved (the mirror has it already): its source is the one wanted.
    void ClockChanged(const MirrorCard& card);
    void JackClientsChanged();

private:
    using Outcome = zeldaemon::Outcome;
    using Answer = std::function<void(Outcome)>;

    Outcome Later(zeldaemon::Request& request, const std::function<void(Answer)>& start);
    Outcome SetRate(zeldaemon::Request& request);
    Outcome SetRateMode(zeldaemon::Request& request);
    Outcome SetClockMaster(zeldaemon::Request& request);
    Outcome GetAudioBuffer(zeldaemon::Request& request, bool asio) const;
    Outcome SetAudioBuffer(zeldaemon::Request& request, bool asio);
    Outcome GetStreamBuffer(zeldaemon::Request& request) const;
    Outcome SetStreamBuffer(zeldaemon::Request& request);
    Outcome SetSyncMode(zeldaemon::Request& request);

    // The quantum a chosen depth runs as at the current rate; 0 when none can be told.
    std::uint32_t FramesFor(std::uint32_t us) const;
    // The quantum the server runs when `frames` is written (it may round it down).
    std::uint32_t RunsAs(std::uint32_t frames) const;
    std::uint32_t StreamStepUs() const;
    std::uint32_t HeadroomFrames(std::uint32_t us) const;
    void AdoptDepth(std::uint32_t frames, std::uint32_t* chosenUs);

    SettingHost& m_host;
    ChosenSettings& m_chosen;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // for answers that come late
};

}  // namespace driverd
