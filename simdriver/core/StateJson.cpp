/*
 * Writes a SimState as the JSON state file and reads it back. StateToJson emits every field under
 * a fixed key, writes names that are not valid UTF-8 as {"hex": ...} and writes reserved byte
 * arrays as hex text. StateFromJson first runs ParseState, which checks presence and types and
 * builds a whole new state. It then runs CheckState for the limits and uniqueness that plug and
 * the requests keep, and replaces the caller's state only when both pass. Errors name the field by
 * path, such as "devices[2].inputs[].id: missing".
 */
#include "simdriver/core/StateJson.h"

#include <algorithm>
#include <limits>
#include <set>

#include "simdriver/core/Hex.h"
#include "simdriver/core/SimDevices.h"
#include "wire/ZivuUsbRecords.h"

namespace simdriver {
namespace {

using nlohmann::json;

// Written as "format"; a file with any other value is refused.
constexpr int kFormat = 1;
// A stored name leaves room for its NUL in the record field.
constexpr std::size_t kMaxStoredName = ZIVU_NAME_SIZE - 1;

// A field that is not what the driver writes; the message names it.
std::runtime_error FieldError(const std::string& field, const std::string& problem) {
    return std::runtime_error(field + ": " + problem);
}

// nlohmann converts -1 to 4294967295 without a word; a state file with such a value is
// damaged, not a huge number.
template <typename T>
T Unsigned(const json& object, const char* key, const std::string& where = "") {
    // `where` is a path prefix such as "version.", so the message names the whole path.
    const std::string field = where + key;
    if (!object.contains(key)) throw FieldError(field, "missing");
    const json& value = object.at(key);
    if (!value.is_number_integer())
        throw FieldError(field, "expected a whole number, found " + value.dump());
    // Checked in this order: a non-integer is refused, then a negative, then anything above T's
    // maximum. For a std::uint8_t field, -1 fails as not unsigned and 300 as out of range.
    auto number = value.get<std::int64_t>();
    if (!value.is_number_unsigned() && number < 0)
        throw FieldError(field, "expected an unsigned number, found " + value.dump());
    if (value.get<std::uint64_t>() > std::numeric_limits<T>::max())
        throw FieldError(field, "number out of range: " + value.dump());
    return static_cast<T>(value.get<std::uint64_t>());
}

// Iterating an object would walk its values as if they were the list's items.
const json& ArrayAt(const json& object, const char* key, const std::string& field) {
    // at throws when the key is missing.
    const json& value = object.at(key);
    if (!value.is_array()) throw FieldError(field, "expected a list, found " + value.dump());
    return value;
}

// The dump is only a test. A name that fails it is stored as the hex of its bytes, so any byte
// string round-trips through NameFromJson.
json NameToJson(const std::string& name) {
    try {
        (void)json(name).dump();  // throws for text that is not UTF-8
        return name;
    } catch (const json::exception&) {
        return json{
            {"hex", ToHex(reinterpret_cast<const std::uint8_t*>(name.data()), name.size())}};
    }
}

// Any non-string must be an object holding "hex" text; at and get throw otherwise.
std::string NameFromJson(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    std::vector<std::uint8_t> bytes;
    if (!FromHex(value.at("hex").get<std::string>(), &bytes))
        throw std::runtime_error("a name's hex bytes are not hex");
    return std::string(bytes.begin(), bytes.end());
}

template <std::size_t N>
std::string HexOf(const std::array<std::uint8_t, N>& bytes) {
    return ToHex(bytes.data(), N);
}

// Needs exactly N bytes: for N = 4 only eight hex digits pass, and six or ten are refused.
template <std::size_t N>
std::array<std::uint8_t, N> ArrayFromHex(const json& value) {
    std::vector<std::uint8_t> bytes;
    if (!FromHex(value.get<std::string>(), &bytes) || bytes.size() != N)
        throw std::runtime_error("reserved bytes must be " + std::to_string(N) + " bytes of hex");
    std::array<std::uint8_t, N> result{};
    std::copy(bytes.begin(), bytes.end(), result.begin());
    return result;
}

json ChannelsToJson(const std::vector<SimChannel>& channels) {
    json list = json::array();
    for (const SimChannel& c : channels)
        list.push_back({{"id", c.id},
                        {"hardware_name", NameToJson(c.hardwareName)},
                        {"name", NameToJson(c.name)}});
    return list;
}

// A `where` such as "devices[0].inputs" prefixes each error, which then reads
// "devices[0].inputs[].id: ...".
std::vector<SimChannel> ChannelsFromJson(const json& list, const std::string& where) {
    std::vector<SimChannel> channels;
    if (!list.is_array()) throw FieldError(where, "expected a list, found " + list.dump());
    for (const json& c : list)
        channels.push_back({Unsigned<std::uint32_t>(c, "id", where + "[]."),
                            NameFromJson(c.at("hardware_name")), NameFromJson(c.at("name"))});
    return channels;
}

json AudioBufferToJson(const SimAudioBuffer& b) {
    return {{"current_us", b.currentUs},
            {"reserved1", HexOf(b.reserved1)},
            {"sample_granularity", b.sampleGranularity},
            {"reserved2", HexOf(b.reserved2)}};
}

SimAudioBuffer AudioBufferFromJson(const json& j, const std::string& where) {
    return {Unsigned<std::uint32_t>(j, "current_us", where), ArrayFromHex<4>(j.at("reserved1")),
            Unsigned<std::uint32_t>(j, "sample_granularity", where),
            ArrayFromHex<4>(j.at("reserved2"))};
}

// Only types and presence are checked here; CheckState then checks counts, ranges and uniqueness.
SimState ParseState(const json& j) {
    SimState s;
    if (!j.is_object()) throw std::runtime_error("the state is not a JSON object");
    // Compared as a whole number first: converting a huge or fractional number to int
    // is undefined.
    const json& format = j.at("format");
    if (!format.is_number_integer() || format.get<std::int64_t>() != kFormat)
        throw std::runtime_error("unknown state format " + format.dump());
    for (const json& d : ArrayAt(j, "devices", "devices")) {
        // The index is the number of devices parsed so far, which is this device's position.
        const std::string where = "devices[" + std::to_string(s.devices.size()) + "].";
        SimDevice device;
        device.id = Unsigned<std::uint32_t>(d, "id", where);
        // A serial that is not text throws the library's type error.
        device.serial = d.at("serial").get<std::string>();
        device.name = NameFromJson(d.at("name"));
        device.ranking = Unsigned<std::uint32_t>(d, "ranking", where);
        device.inputs = ChannelsFromJson(d.at("inputs"), where + "inputs");
        device.outputs = ChannelsFromJson(d.at("outputs"), where + "outputs");
        for (const json& c : ArrayAt(d, "sources", where + "sources"))
            device.sources.push_back({Unsigned<std::uint32_t>(c, "context", where + "sources[]."),
                                      Unsigned<std::uint32_t>(c, "id", where + "sources[]."),
                                      NameFromJson(c.at("name"))});
        // Read as stored; CheckState checks it against the source count.
        device.currentSource = Unsigned<std::uint32_t>(d, "current_source", where);
        s.devices.push_back(std::move(device));
    }
    s.rateSelectionMode = Unsigned<std::uint32_t>(j, "mode");
    // Without the clear, the default rates would stay in front of the file's list.
    s.rates.clear();
    for (const json& rate : ArrayAt(j, "rates", "rates")) {
        // The library keeps non-negative whole numbers as unsigned, so 48000 passes, while -1,
        // 44100.5 or text are refused.
        if (!rate.is_number_unsigned() || rate.get<std::uint64_t>() > 0xFFFFFFFFu)
            throw FieldError("rates", "expected unsigned numbers, found " + rate.dump());
        s.rates.push_back(rate.get<std::uint32_t>());
    }
    s.currentRate = Unsigned<std::uint32_t>(j, "rate");
    s.clockMaster = Unsigned<std::uint32_t>(j, "clock_master");
    s.clockMasterReserved1 = ArrayFromHex<4>(j.at("clock_master_reserved1"));
    s.clockMasterReserved2 = ArrayFromHex<4>(j.at("clock_master_reserved2"));
    const json& sb = j.at("stream_buffer");
    s.streamBuffer = {Unsigned<std::uint32_t>(sb, "minimum_us", "stream_buffer."),
                      Unsigned<std::uint32_t>(sb, "maximum_us", "stream_buffer."),
                      Unsigned<std::uint32_t>(sb, "step_us", "stream_buffer."),
                      Unsigned<std::uint32_t>(sb, "current_us", "stream_buffer.")};
    s.asioBuffer = AudioBufferFromJson(j.at("asio_buffer"), "asio_buffer.");
    s.wdmBuffer = AudioBufferFromJson(j.at("wdm_buffer"), "wdm_buffer.");
    s.includeDeviceName = Unsigned<std::uint32_t>(j, "include_device_name");
    s.dropouts = Unsigned<std::uint32_t>(j, "dropouts");
    // get<bool> throws unless the value is a JSON boolean.
    s.streaming = j.at("streaming").get<bool>();
    const json& v = j.at("version");
    s.version = {Unsigned<std::uint8_t>(v, "interface_major", "version."),
                 Unsigned<std::uint8_t>(v, "interface_minor", "version."),
                 Unsigned<std::uint8_t>(v, "driver_major", "version."),
                 Unsigned<std::uint8_t>(v, "driver_minor", "version."),
                 Unsigned<std::uint32_t>(v, "driver_build", "version.")};
    // Read back so that ids and serials stay unique across a restart.
    s.nextDeviceId = Unsigned<std::uint32_t>(j, "next_device_id");
    s.nextChannelId = Unsigned<std::uint32_t>(j, "next_channel_id");
    s.nextSerial = Unsigned<std::uint32_t>(j, "next_serial");
    return s;
}

// A name as the driver stores it: within its record field (with its NUL) and without a
// NUL of its own, which the record could not carry.
void CheckName(const std::string& name, const std::string& field) {
    // A name of exactly kMaxStoredName bytes passes; one byte more is refused.
    if (name.size() > kMaxStoredName)
        throw FieldError(field, "longer than " + std::to_string(kMaxStoredName) + " bytes");
    if (name.find('\0') != std::string::npos) throw FieldError(field, "holds a NUL byte");
}

// Everything the records are built from stays within what `plug` and the requests can
// make: a serial or a count beyond its record field would make the record arithmetic
// run past the record, and a serial names a file. Ids and serials must stay unique, or
// requests would reach the wrong item; ids stay below the counters, so that the next
// plug cannot hand out an id again.
void CheckState(const SimState& s) {
    // Totals count all devices together, as PlugDevice does.
    if (s.devices.size() > kMaxDevices)
        throw FieldError("devices", "more than " + std::to_string(kMaxDevices) + " devices");
    if (TotalInputs(s) > kMaxChannelsPerDirection)
        throw FieldError("devices[].inputs", "more than 256 input channels in total");
    if (TotalOutputs(s) > kMaxChannelsPerDirection)
        throw FieldError("devices[].outputs", "more than 256 output channels in total");
    if (s.rates.empty() || s.rates.size() > kMaxRates)
        throw FieldError("rates", "a driver offers 1 to " + std::to_string(kMaxRates) + " rates");
    // A zero rate is refused.
    if (std::find(s.rates.begin(), s.rates.end(), 0u) != s.rates.end())
        throw FieldError("rates", "a rate of 0 Hz");
    // Without a step no depth can ever be set; with the range upside down none fits.
    if (s.streamBuffer.stepUs == 0) throw FieldError("stream_buffer.step_us", "must not be 0");
    if (s.streamBuffer.minimumUs > s.streamBuffer.maximumUs)
        throw FieldError("stream_buffer.minimum_us", "above stream_buffer.maximum_us");
    // One set of channel ids covers all devices and both directions, since a request names a
    // channel by its id alone.
    std::set<std::uint32_t> deviceIds, channelIds;
    std::set<std::string> serials;
    for (std::size_t i = 0; i < s.devices.size(); ++i) {
        const SimDevice& d = s.devices[i];
        const std::string where = "devices[" + std::to_string(i) + "].";
        // The same test PlugDevice applies to a given serial.
        if (!IsValidSerial(d.serial))
            throw FieldError(where + "serial", "must be 1 to 64 letters, digits, '-', '_', '.'");
        if (!serials.insert(d.serial).second)
            throw FieldError(where + "serial", d.serial + " appears twice");
        // With next_device_id 5, a device with id 5 is refused, because the next plug would hand
        // out 5 again.
        if (d.id >= s.nextDeviceId) throw FieldError(where + "id", "not below next_device_id");
        if (!deviceIds.insert(d.id).second)
            throw FieldError(where + "id", std::to_string(d.id) + " appears twice");
        CheckName(d.name, where + "name");
        // Also bounds current_source: with three sources it must be 0, 1 or 2.
        if (d.sources.empty() || d.sources.size() > kMaxSources)
            throw FieldError(where + "sources", "a device offers 1 to 16 clock sources");
        if (d.currentSource >= d.sources.size())
            throw FieldError(where + "current_source", "out of range");
        for (const SimClockSource& source : d.sources)
            CheckName(source.name, where + "sources[].name");
        for (const char* direction : {"inputs", "outputs"}) {
            // Picks the list by the key's first letter, so the error path carries the matching
            // key.
            const auto& list = direction[0] == 'i' ? d.inputs : d.outputs;
            for (std::size_t c = 0; c < list.size(); ++c) {
                const std::string at = where + direction + "[" + std::to_string(c) + "].";
                const SimChannel& channel = list[c];
                if (channel.id >= s.nextChannelId)
                    throw FieldError(at + "id", "not below next_channel_id");
                if (!channelIds.insert(channel.id).second)
                    throw FieldError(at + "id", std::to_string(channel.id) + " appears twice");
                CheckName(channel.hardwareName, at + "hardware_name");
                CheckName(channel.name, at + "name");
            }
        }
    }
}

}  // namespace

// Uses the keys ParseState reads; a name that cannot be written as text goes out as hex.
json StateToJson(const SimState& s) {
    json devices = json::array();
    for (const SimDevice& d : s.devices) {
        json sources = json::array();
        for (const SimClockSource& c : d.sources)
            sources.push_back({{"context", c.context}, {"id", c.id}, {"name", NameToJson(c.name)}});
        devices.push_back({{"serial", d.serial},
                           {"name", NameToJson(d.name)},
                           {"ranking", d.ranking},
                           {"id", d.id},
                           {"inputs", ChannelsToJson(d.inputs)},
                           {"outputs", ChannelsToJson(d.outputs)},
                           {"sources", sources},
                           {"current_source", d.currentSource}});
    }
    const SimStreamBuffer& sb = s.streamBuffer;
    return {{"format", kFormat},
            {"devices", devices},
            {"mode", s.rateSelectionMode},
            {"rates", s.rates},
            {"rate", s.currentRate},
            {"clock_master", s.clockMaster},
            {"clock_master_reserved1", HexOf(s.clockMasterReserved1)},
            {"clock_master_reserved2", HexOf(s.clockMasterReserved2)},
            {"streaming", s.streaming},
            {"stream_buffer",
             {{"minimum_us", sb.minimumUs},
              {"maximum_us", sb.maximumUs},
              {"step_us", sb.stepUs},
              {"current_us", sb.currentUs}}},
            {"asio_buffer", AudioBufferToJson(s.asioBuffer)},
            {"wdm_buffer", AudioBufferToJson(s.wdmBuffer)},
            {"include_device_name", s.includeDeviceName},
            {"dropouts", s.dropouts},
            {"version",
             {{"interface_major", s.version.interfaceMajor},
              {"interface_minor", s.version.interfaceMinor},
              {"driver_major", s.version.driverMajor},
              {"driver_minor", s.version.driverMinor},
              {"driver_build", s.version.driverBuild}}},
            {"next_device_id", s.nextDeviceId},
            {"next_channel_id", s.nextChannelId},
            {"next_serial", s.nextSerial}};
}

// Parses into a local, so *state stays untouched on any failure; `error` may be null.
bool StateFromJson(const json& j, SimState* state, std::string* error) {
    try {
        SimState parsed = ParseState(j);
        CheckState(parsed);
        *state = std::move(parsed);
        return true;
    } catch (const std::exception& e) {
        // The library's exceptions are caught here too, since they derive from std::exception.
        if (error) *error = e.what();
        return false;
    }
}

}  // namespace simdriver
