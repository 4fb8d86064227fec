/*
 * Keeps the state file's ids in step with the present cards and answers the panel's requests from
 * them. The LiveFeed calls CardArrived and CardLeft. These keep m_present in ranking order and
 * hand out device and channel ids from the counters in m_kept the first time a key or channel is
 * seen, then announce the change. Handle lets SettingWrites answer first, then serves the
 * remaining requests by looking ids up in m_present and filling fixed-size records. The rate and
 * depths the panel last heard of are remembered, so a notification goes out only when they really
 * move.
 */
#include "driverd/core/LinuxAudioBackend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "daemon/core/RecordBytes.h"
#include "wire/NotificationCodes.h"
#include "wire/RecordText.h"
#include "wire/ZivuUsbRecords.h"
#include "zel/Version.h"

namespace driverd {
namespace {

using nlohmann::json;
using zeldaemon::Outcome;
using zeldaemon::Write;

// Copies at most N-1 bytes, cut at a character boundary, and always writes a terminating zero. For
// example, a 40-byte field holds up to 39 bytes of text. The bytes past the terminator keep
// whatever the zero-initialized record held.
template <std::size_t N>
void PutText(char (&field)[N], const std::string& text) {
    const std::string_view cut = CutAtCharacterBoundary(text, N - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

// Ok is the all-zero outcome; Refuse carries the errno value in the outcome's first member.
constexpr Outcome Ok() { return {0, 0}; }
constexpr Outcome Refuse(int error) { return {static_cast<std::uint32_t>(error), 0}; }

// The buffer-change steps only frame the depth writes, which take effect by themselves.
bool IsBufferStep(std::uint32_t code) {
    return code == IOCTL_BUFFER_CHANGE_STEP1 || code == IOCTL_BUFFER_CHANGE_STEP2;
}

// memcpy reads the word without any alignment requirement on the request buffer, in host byte
// order.
std::uint32_t ReadWord(const std::uint8_t* in) {
    std::uint32_t value;
    std::memcpy(&value, in, sizeof value);
    return value;
}

// get<uint32_t> throws for a non-number, and the catch in KeptStateFromJson turns that into false
// with the reason.
std::vector<std::uint32_t> IdsFromJson(const json& list) {
    std::vector<std::uint32_t> ids;
    for (const json& id : list) ids.push_back(id.get<std::uint32_t>());
    return ids;
}

}  // namespace

// Builds a local copy and assigns *state only on success. When "settings" is refused, error has
// already been filled by ChosenSettingsFromJson and *state stays untouched.
bool KeptStateFromJson(const json& document, KeptState* state, std::string* error) {
    try {
        KeptState kept;
        if (!document.is_object()) throw std::runtime_error("the state is not a JSON object");
        // Counters are read before the devices so the range checks below can use them. Defaulting
        // to 1 keeps id 0 free as the "no id yet" mark that CardArrived tests.
        kept.nextDeviceId = document.value("next_device_id", 1u);
        kept.nextChannelId = document.value("next_channel_id", 1u);
        const json devices = document.value("devices", json::object());
        if (!devices.is_object()) throw std::runtime_error("\"devices\" is not an object");
        for (const auto& [key, entry] : devices.items()) {
            KeptIds ids;
            // at() throws for an entry without "id", refusing the document.
            ids.device = entry.at("id").get<std::uint32_t>();
            ids.inputs = IdsFromJson(entry.value("inputs", json::array()));
            ids.outputs = IdsFromJson(entry.value("outputs", json::array()));
            // Every kept id must be below its counter, so ids handed out later from the counters
            // cannot collide with loaded ones. For example, next_device_id 5 allows device ids 1
            // to 4.
            if (ids.device == 0 || ids.device >= kept.nextDeviceId)
                throw std::runtime_error("device " + key + " has an id out of range");
            for (const auto* list : {&ids.inputs, &ids.outputs})
                for (std::uint32_t id : *list)
                    if (id == 0 || id >= kept.nextChannelId)
                        throw std::runtime_error("a channel of " + key + " has an id out of range");
            kept.byKey.emplace(key, std::move(ids));
        }
        if (document.contains("settings") &&
            !ChosenSettingsFromJson(document["settings"], &kept.settings, error))
            return false;
        *state = std::move(kept);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

json KeptStateToJson(const KeptState& state) {
    json devices = json::object();
    for (const auto& [key, ids] : state.byKey)
        devices[key] = {{"id", ids.device}, {"inputs", ids.inputs}, {"outputs", ids.outputs}};
    return {{"next_device_id", state.nextDeviceId},
            {"next_channel_id", state.nextChannelId},
            {"devices", devices},
            {"settings", ChosenSettingsToJson(state.settings)}};
}

LinuxAudioBackend::LinuxAudioBackend(std::unique_ptr<LiveFeed> feed, KeptState kept,
                                     KeptNames names)
    : m_feed(std::move(feed)), m_kept(std::move(kept)), m_names(std::move(names)) {}

LinuxAudioBackend::~LinuxAudioBackend() = default;

// The names are added as a "names" member, which KeptStateFromJson does not read and
// KeptNamesFromJson does, so both loaders take this one document.
json LinuxAudioBackend::Persistent() const {
    json document = KeptStateToJson(m_kept);
    AddKeptNamesToJson(m_names, &document);
    return document;
}

// The feed gets *this as its listener; the card and rate callbacks below come from it once
// started.
bool LinuxAudioBackend::Attach(zeldaemon::BackendLoop& loop, std::string* error) {
    return m_feed->Start(loop, *this, error);
}

void LinuxAudioBackend::Detach() { m_feed->Stop(); }

// Order matters here. The key is chosen while the earlier announcement of the same device is still
// in m_present, so KeyFor does not count that entry as taken. The old entry is replaced only
// afterwards, and Rank runs last so m_present ends up in ranking order.
void LinuxAudioBackend::CardArrived(const MirrorCard& arrived) {
    MirrorCard card = arrived;
    card.key = KeyFor(arrived);
    // A second device with the same serial shows its own key, so that its entry and the
    // serial zel-usb-ctl names it by are its own.
    if (card.key != arrived.key) card.serial = card.key;
    // Only a card kept under its own serial records its port; a twin's port is never stored, so
    // KeyFor's later comparison is with where the serial's own device was last seen.
    if (!card.port.empty() && card.key == arrived.key) m_names.byKey[card.key].port = card.port;
    // Each Present keeps a pointer to this map entry. Inserting into a std::map leaves references
    // to other entries valid, so earlier pointers survive new keys.
    KeptIds& ids = m_kept.byKey[card.key];
    // An id of 0 marks a new key. The counters only grow, so an id is never reused, and a card
    // showing fewer channels keeps its extra ids. For example, with 2 kept input ids and a card
    // now showing 4, two ids are appended from nextChannelId.
    if (ids.device == 0) ids.device = m_kept.nextDeviceId++;
    while (ids.inputs.size() < card.inputs) ids.inputs.push_back(m_kept.nextChannelId++);
    while (ids.outputs.size() < card.outputs) ids.outputs.push_back(m_kept.nextChannelId++);
    // Matches on the arrived key because SameDevice compares it with serialKey, the key before any
    // port was added.
    std::erase_if(m_present, [&](const Present& p) { return SameDevice(p, arrived); });
    m_present.push_back({card, &ids, arrived.key});
    Rank(card.key);
    Sink().Changed(wire::kEventDevicesChanged);
    // The devices-changed event already covers a rate that this card moved, so the remembered rate
    // is brought up to date and RateMaybeChanged does not announce it a second time.
    m_toldRate = CurrentRate();
    m_writes.CardArrived(card);
}

// Matched by card number only; when no present card has it, nothing is announced. The card's ids
// and names stay kept for its return.
void LinuxAudioBackend::CardLeft(int card) {
    const auto removed =
        std::erase_if(m_present, [&](const Present& p) { return p.card.card == card; });
    if (removed == 0) return;
    Sink().Changed(wire::kEventDevicesChanged);
    m_toldRate = CurrentRate();
}

void LinuxAudioBackend::RateMaybeChanged() {
    const std::uint32_t rate = CurrentRate();
    // An unchanged rate still gets a depth check, since the quantum can move on its own.
    if (rate == m_toldRate) return DepthsMaybeChanged();
    m_toldRate = rate;
    // The depths follow the rate: this notification covers them.
    m_toldDepths = std::pair{m_writes.ShownDepthUs(true), m_writes.ShownDepthUs(false)};
    Sink().Notify(wire::kEventConfigurationChanged);
    m_writes.Reapply();  // the quanta and headrooms of the chosen depths follow the rate
}

void LinuxAudioBackend::DepthsMaybeChanged() {
    const std::pair depths{m_writes.ShownDepthUs(true), m_writes.ShownDepthUs(false)};
    // The first look only records the depths; a notification is sent only for a change after that.
    const bool seen = m_toldDepths.has_value();
    if (seen && *m_toldDepths == depths) return;
    m_toldDepths = depths;
    if (seen) Sink().Notify(wire::kEventConfigurationChanged);
}

void LinuxAudioBackend::SettingChanged(const std::string& key) {
    m_writes.SettingChanged(key);
    // A setting written may move the rate, so the rate is checked after each one.
    RateMaybeChanged();
}

void LinuxAudioBackend::ReadyForSettings() { m_writes.Reapply(); }

void LinuxAudioBackend::ClockChanged(int card, const ClockSelector& clock) {
    for (Present& p : m_present)
        if (p.card.card == card) {
            p.card.clock = clock;
            // A fresh selector clears the error that makes sync-mode requests fail.
            p.card.clockError = 0;
            m_writes.ClockChanged(p.card);
        }
}

void LinuxAudioBackend::JackClientsChanged() { m_writes.JackClientsChanged(); }

std::vector<const MirrorCard*> LinuxAudioBackend::Cards() const {
    std::vector<const MirrorCard*> cards;
    for (const Present& p : m_present) cards.push_back(&p.card);
    return cards;
}

const MirrorCard* LinuxAudioBackend::CardOfDevice(std::uint32_t deviceId) const {
    const Present* present = FindDevice(deviceId);
    return present ? &present->card : nullptr;
}

void LinuxAudioBackend::SourceSelected(int card, unsigned index) {
    // An index past the card's listed sources is ignored, leaving current as it was.
    for (Present& p : m_present)
        if (p.card.card == card && index < p.card.clock.sources.size())
            p.card.clock.current = index;
}

std::uint32_t LinuxAudioBackend::CurrentRate() const {
    // The first present card in ranking order with a nonzero running rate decides.
    for (const Present& p : m_present)
        if (unsigned rate = m_feed->RunningRate(p.card.card)) return rate;
    if (unsigned rate = m_feed->ForcedRate()) return rate;
    return m_feed->GraphRate();
}

// set_intersection needs each card's rates sorted ascending. For example, {44100, 48000, 96000}
// and {48000, 96000, 192000} give {48000, 96000}. With no cards present the list is empty.
std::vector<unsigned> LinuxAudioBackend::CommonRates() const {
    // The rate is the whole graph's: only what every card offers can be chosen.
    std::vector<unsigned> common;
    bool first = true;
    for (const Present& p : m_present) {
        if (first) {
            common = p.card.rates;
            first = false;
            continue;
        }
        std::vector<unsigned> both;
        std::set_intersection(common.begin(), common.end(), p.card.rates.begin(),
                              p.card.rates.end(), std::back_inserter(both));
        common = std::move(both);
    }
    return common;
}

// Only present cards are searched, so the id of a known but absent card gives nullptr and the
// request is refused with ENODEV.
const LinuxAudioBackend::Present* LinuxAudioBackend::FindDevice(std::uint32_t id) const {
    for (const Present& p : m_present)
        if (p.ids->device == id) return &p;
    return nullptr;
}

void LinuxAudioBackend::WriteDeviceRecord(const Present& device, std::uint8_t* out) const {
    _ZEL_USB_DEVICE_PROPERTIES record{};
    std::memcpy(record.Preserved0, &device.ids->device, sizeof device.ids->device);
    // Ranking is the card's index in m_present, which Rank keeps in ranking order, so the first
    // device reads 0.
    record.Ranking = static_cast<std::uint32_t>(&device - m_present.data());
    PutText(record.DeviceName, DeviceName(device));
    PutText(record.SerialNumber, device.card.serial);
    Write(out, record);
}

// Only indices below the channel count the card now shows are searched, so kept ids of channels it
// no longer has are not found. A default ChannelRef with a null device means not found.
LinuxAudioBackend::ChannelRef LinuxAudioBackend::FindChannel(std::uint32_t channelId) const {
    for (const Present& p : m_present) {
        for (bool output : {false, true}) {
            const std::vector<std::uint32_t>& ids = output ? p.ids->outputs : p.ids->inputs;
            const unsigned count = output ? p.card.outputs : p.card.inputs;
            for (unsigned i = 0; i < count && i < ids.size(); ++i)
                if (ids[i] == channelId) return {&p, output, i};
        }
    }
    return {};
}

void LinuxAudioBackend::WriteChannelRecord(const ChannelRef& channel, std::uint8_t* out) const {
    const std::vector<std::uint32_t>& ids =
        channel.output ? channel.device->ids->outputs : channel.device->ids->inputs;
    _ZEL_USB_CHANNEL_PROPERTIES record{};
    std::memcpy(record.Preserved0, &ids[channel.index], sizeof ids[channel.index]);
    record.DeviceId = channel.device->ids->device;
    // The second Preserved1 byte tells the direction: 1 for an output, 0 for an input.
    record.Preserved1[1] = channel.output ? 1 : 0;
    PutText(record.HardwareName, HardwareName(channel));
    PutText(record.ChannelName, ChannelName(channel));
    Write(out, record);
}

// SourceId is one-based (index + 1), and SourceContext carries the device id. Past
// ZIVU_MAX_SOURCES only the first sources are listed. A current index outside the sources leaves
// CurrentSource zeroed.
void LinuxAudioBackend::WriteSyncModeInfo(const Present& device, std::uint8_t* out) const {
    _DEVICE_SYNC_MODE_INFO info{};
    info.DeviceId = device.ids->device;
    auto fill = [&](const std::string& name, unsigned index, _SYNC_MODE_ENTRY& entry) {
        entry.SourceContext = device.ids->device;
        entry.SourceId = index + 1;
        PutText(entry.SourceName, name);
    };
    const ClockSelector& clock = device.card.clock;
    if (!clock.present || clock.sources.empty()) {
        // A card without a selector runs from its own clock.
        info.SourceCount = 1;
        fill("Internal", 0, info.Sources[0]);
        fill("Internal", 0, info.CurrentSource);
    } else {
        info.SourceCount =
            static_cast<std::uint32_t>(std::min(clock.sources.size(), ZIVU_MAX_SOURCES));
        for (unsigned i = 0; i < info.SourceCount; ++i)
            fill(clock.sources[i].name, i, info.Sources[i]);
        if (clock.current < clock.sources.size())
            fill(clock.sources[clock.current].name, clock.current, info.CurrentSource);
    }
    Write(out, info);
}

Outcome LinuxAudioBackend::Handle(zeldaemon::Request& request) {
    // A depth answered is a depth told: read while the quantum passes through another
    // value (as it does while the rate switches), it is announced when it moves on,
    // instead of the polls comparing with an older one that happens to match again.
    if (request.code == IOCTL_GET_ASIO_BUFFER || request.code == IOCTL_GET_WDM_BUFFER)
        DepthsMaybeChanged();
    // SettingWrites answers the codes it knows and returns nullopt for the rest, which fall
    // through to the cases below.
    if (std::optional<Outcome> outcome = m_writes.Handle(request)) return *outcome;
    const std::uint32_t code = request.code;
    std::uint8_t* out = request.out;
    // Buffer steps are accepted with no effect.
    if (IsBufferStep(code)) return Ok();
    switch (code) {
        case IOCTL_SET_INCLUDE_DEVICE_NAME:
            return SetIncludeDeviceName(request.in);
        case IOCTL_SET_DEVICE_PROPERTIES:
            return SetDeviceProperties(request.in);
        case IOCTL_SET_CHANNEL_PROPERTIES:
            return SetChannelProperties(request.in);
        case IOCTL_GET_DRIVER_VERSION: {
            _DRIVER_VERSION_INFO info{};
            info.InterfaceMajor = ZIVU_INTERFACE_MAJOR;
            unsigned major = 0, minor = 0, build = 0;
            // Parts missing from ZEL_VERSION stay 0; major and minor are cut to 8 bits.
            std::sscanf(ZEL_VERSION, "%u.%u.%u", &major, &minor, &build);
            info.DriverMajor = static_cast<std::uint8_t>(major);
            info.DriverMinor = static_cast<std::uint8_t>(minor);
            info.DriverBuild = build;
            Write(out, info);
            return Ok();
        }
        case IOCTL_GET_INCLUDE_DEVICE_NAME:
            Write(out, m_names.includeDeviceName);
            return Ok();
        case IOCTL_GET_DEVICE_LIST: {
            // Ids are listed in ranking order, and any card beyond ZIVU_MAX_DEVICES is left out.
            _DEVICE_LIST list{};
            for (const Present& p : m_present)
                if (list.DeviceCount < ZIVU_MAX_DEVICES)
                    list.DeviceIds[list.DeviceCount++] = p.ids->device;
            Write(out, list);
            return Ok();
        }
        case IOCTL_GET_CHANNEL_LISTS: {
            _CHANNEL_LISTS lists{};
            for (const Present& p : m_present) {
                // Indexing ids by i below the card's channel count is in range because CardArrived
                // grew each list to at least that count.
                for (unsigned i = 0; i < p.card.inputs && lists.InputCount < ZIVU_MAX_CHANNELS; ++i)
                    lists.InputIds[lists.InputCount++] = p.ids->inputs[i];
                for (unsigned i = 0; i < p.card.outputs && lists.OutputCount < ZIVU_MAX_CHANNELS;
                     ++i)
                    lists.OutputIds[lists.OutputCount++] = p.ids->outputs[i];
            }
            Write(out, lists);
            return Ok();
        }
        case IOCTL_GET_SAMPLE_RATE_INFO: {
            _SAMPLE_RATE_INFO info{};
            info.CurrentRate = CurrentRate();
            const std::vector<unsigned> rates = CommonRates();
            info.RateCount = static_cast<std::uint32_t>(std::min(rates.size(), ZIVU_MAX_RATES));
            for (std::uint32_t i = 0; i < info.RateCount; ++i) info.Rates[i] = rates[i];
            Write(out, info);
            return Ok();
        }
        case IOCTL_GET_SYNC_MODE_INFO:
        case IOCTL_GET_DEVICE_PROPERTIES: {
            // The request's first word is the device id.
            const Present* device = FindDevice(ReadWord(request.in));
            if (!device) return Refuse(ENODEV);
            if (code == IOCTL_GET_DEVICE_PROPERTIES) {
                WriteDeviceRecord(*device, out);
            } else {
                // A card whose clock could not be read answers with that errno instead of a
                // record.
                if (device->card.clockError != 0) return Refuse(device->card.clockError);
                WriteSyncModeInfo(*device, out);
            }
            return Ok();
        }
        case IOCTL_GET_CHANNEL_PROPERTIES: {
            const ChannelRef channel = FindChannel(ReadWord(request.in));
            if (!channel.device) return Refuse(ENODEV);
            WriteChannelRecord(channel, out);
            return Ok();
        }
        case IOCTL_GET_STREAM_STATISTICS: {
            // Summed in 64 bits and clamped to the 32-bit field, so a huge total reads as
            // 0xFFFFFFFF instead of wrapping.
            std::uint64_t total = 0;
            for (const Present& p : m_present) total += m_feed->Dropouts(p.card.card);
            _STREAM_STATISTICS statistics{};
            statistics.DropOutCount =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
            Write(out, statistics);
            // The profiler that counts drop-outs also tells the running quantum: a client
            // showing depths polls here, so it hears when they moved.
            DepthsMaybeChanged();
            return Ok();
        }
        default:
            return Refuse(ENOTTY);
    }
}

std::vector<zeldaemon::DeviceEntry> LinuxAudioBackend::Devices() const {
    std::vector<zeldaemon::DeviceEntry> entries;
    for (const Present& p : m_present)
        entries.push_back({p.card.vendorId, p.card.productId, p.card.serial});
    return entries;
}

std::optional<json> LinuxAudioBackend::Command(const std::string& name, const json&) {
    // Only "status" is known; its arguments are ignored, and any other name gives nullopt.
    if (name != "status") return std::nullopt;
    json cards = json::array();
    for (const Present& p : m_present) {
        char ids[16];
        // Vendor and product print as four lowercase hex digits each, so vendor 0x1 reads "0001".
        std::snprintf(ids, sizeof ids, "%04x:%04x", p.card.vendorId, p.card.productId);
        cards.push_back({{"card", p.card.card},
                         {"serial", p.card.serial},
                         {"usb", ids},
                         {"product", p.card.product},
                         {"id", p.ids->device},
                         {"inputs", p.card.inputs},
                         {"outputs", p.card.outputs},
                         {"rates", p.card.rates}});
        // Present only while the card has a clock error, as the errno's text.
        if (p.card.clockError != 0) cards.back()["clock_error"] = std::strerror(p.card.clockError);
    }
    json status = m_feed->Status();
    status["cards"] = cards;
    status["rate"] = CurrentRate();
    status["settings"] = ChosenSettingsToJson(m_kept.settings);  // what the daemon puts into effect
    return status;
}

}  // namespace driverd
