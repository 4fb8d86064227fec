// zel-usb-driverd's backend: answers the panel's requests from a mirror of the USB sound
// cards the audio stack knows, fed by a LiveFeed. Device and channel ids are handed out
// once per card key (its USB serial) and kept in the state file, so they stay the same
// across replugs and restarts. The audio settings' writes are SettingWrites'; the others
// are refused with EOPNOTSUPP, so nothing is ever reported as done that was not.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "daemon/core/DriverBackend.h"
#include "driverd/core/ChosenSettings.h"
#include "driverd/core/LiveFeed.h"
#include "driverd/core/SettingWrites.h"

namespace driverd {

// The ids one card key keeps for good.
struct KeptIds {
    std::uint32_t device = 0;
    std::vector<std::uint32_t> inputs, outputs;  // grow when a card shows more channels
};

struct KeptState {
    std::uint32_t nextDeviceId = 1;
    std::uint32_t nextChannelId = 1;
    std::map<std::string, KeptIds> byKey;
    ChosenSettings settings;
};

// Nothing, with the reason, for a document that is not a state file of this daemon.
bool KeptStateFromJson(const nlohmann::json& document, KeptState* state, std::string* error);
nlohmann::json KeptStateToJson(const KeptState& state);

class LinuxAudioBackend final : public zeldaemon::DriverBackend,
                                private LiveFeed::Listener,
                                private SettingHost {
public:
    LinuxAudioBackend(std::unique_ptr<LiveFeed> feed, KeptState kept = {});
    ~LinuxAudioBackend() override;

    zeldaemon::Outcome Handle(zeldaemon::Request& request) override;
    std::vector<zeldaemon::DeviceEntry> Devices() const override;
    nlohmann::json Persistent() const override { return KeptStateToJson(m_kept); }
    std::optional<nlohmann::json> Command(const std::string& name,
                                          const nlohmann::json& command) override;
    bool Attach(zeldaemon::BackendLoop& loop, std::string* error) override;
    void Detach() override;

    // The rate the panel is told: the card's running rate, else the forced one, else
    // the graph's; 0 when none is known.
    std::uint32_t CurrentRate() const;

private:
    struct Present {
        MirrorCard card;
        const KeptIds* ids = nullptr;
    };

    void CardArrived(const MirrorCard& card) override;
    void CardLeft(int card) override;
    void RateMaybeChanged() override;
    void SettingChanged(const std::string& key) override;
    void ReadyForSettings() override;
    void ClockChanged(int card, const ClockSelector& clock) override;
    void JackClientsChanged() override;

    LiveFeed& Feed() override { return *m_feed; }
    std::vector<const MirrorCard*> Cards() const override;
    const MirrorCard* CardOfDevice(std::uint32_t deviceId) const override;
    std::vector<unsigned> OfferedRates() const override { return CommonRates(); }
    void SourceSelected(int card, unsigned index) override;
    zeldaemon::BackendSink& Announce() override { return Sink(); }

    const Present* FindDevice(std::uint32_t id) const;
    void WriteDeviceRecord(const Present& device, std::uint8_t* out) const;
    bool WriteChannelRecord(std::uint32_t channelId, std::uint8_t* out) const;
    void WriteSyncModeInfo(const Present& device, std::uint8_t* out) const;
    std::vector<unsigned> CommonRates() const;

    std::unique_ptr<LiveFeed> m_feed;
    KeptState m_kept;
    std::vector<Present> m_present;  // in card order
    std::uint32_t m_toldRate = 0;    // the rate the panel last heard of
    SettingWrites m_writes{*this, m_kept.settings};
};

}  // namespace driverd
