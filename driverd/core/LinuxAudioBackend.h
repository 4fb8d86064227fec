// zel-usb-driverd's backend: answers the panel's requests from a mirror of the USB sound
// cards the audio stack knows, fed by a LiveFeed. Device and channel ids are handed out
// once per card key (its USB serial) and kept in the state file, so they stay the same
// across replugs and restarts, as do the names and the ranking the user gives. The audio
// settings' writes are SettingWrites'; the names' are in NameWrites.cpp.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "daemon/core/DriverBackend.h"
#include "driverd/core/ChosenSettings.h"
#include "driverd/core/KeptNames.h"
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
    LinuxAudioBackend(std::unique_ptr<LiveFeed> feed, KeptState kept = {}, KeptNames names = {});
    ~LinuxAudioBackend() override;

    zeldaemon::Outcome Handle(zeldaemon::Request& request) override;
    std::vector<zeldaemon::DeviceEntry> Devices() const override;
    nlohmann::json Persistent() const override;
    std::optional<nlohmann::json> Command(const std::string& name,
                                          const nlohmann::json& command) override;
    bool Attach(zeldaemon::BackendLoop& loop, std::string* error) override;
    void Detach() override;

    // The rate the panel is told: the card's running rate, else the forced one, else
    // the graph's; 0 when none is known.
    std::uint32_t CurrentRate() const override;

private:
    struct Present {
        MirrorCard card;  // its key the one it is kept under
        const KeptIds* ids = nullptr;
        std::string serialKey;  // the key the feed gave, before a twin's port was added
    };

    void CardArrived(const MirrorCard& arrived) override;
    void CardLeft(int card) override;
    void RateMaybeChanged() override;
    // The running quantum moved what the depths read as: clients hear of it (once seen).
    void DepthsMaybeChanged();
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

    // Where a channel id points to.
    struct ChannelRef {
        const Present* device = nullptr;
        bool output = false;
        unsigned index = 0;
    };

    const Present* FindDevice(std::uint32_t id) const;
    ChannelRef FindChannel(std::uint32_t channelId) const;
    void WriteDeviceRecord(const Present& device, std::uint8_t* out) const;
    void WriteChannelRecord(const ChannelRef& channel, std::uint8_t* out) const;
    void WriteSyncModeInfo(const Present& device, std::uint8_t* out) const;
    std::vector<unsigned> CommonRates() const;

    // Names and ranking (NameWrites.cpp).
    zeldaemon::Outcome SetIncludeDeviceName(const std::uint8_t* in);
    zeldaemon::Outcome SetDeviceProperties(const std::uint8_t* in);
    zeldaemon::Outcome SetChannelProperties(const std::uint8_t* in);
    std::string DeviceName(const Present& device) const;
    std::string ChannelName(const ChannelRef& channel) const;
    static std::string HardwareName(const ChannelRef& channel);
    // The key a card arriving is kept under, and whether a present card is the same
    // device announced again (CardKeys.cpp).
    std::string KeyFor(const MirrorCard& card) const;
    static bool SameDevice(const Present& present, const MirrorCard& arrived);
    // Ranks a newly seen key last, and orders the present devices by the ranking.
    void Rank(const std::string& key);
    bool MoveInRanking(const std::string& key, std::uint32_t position);

    std::unique_ptr<LiveFeed> m_feed;
    KeptState m_kept;
    KeptNames m_names;
    std::vector<Present> m_present;  // in ranking order
    std::uint32_t m_toldRate = 0;    // the rate the panel last heard of
    // The ASIO and WDM depths clients last read or heard of; none before the first look.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> m_toldDepths;
    SettingWrites m_writes{*this, m_kept.settings};
};

}  // namespace driverd
