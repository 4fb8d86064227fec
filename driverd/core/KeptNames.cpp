/*
 * Reads and writes the "names" member of the state file, and refuses any member it could not have
 * written. KeptNamesFromJson builds a KeptNames in a local copy and checks the include-device-name
 * flag, the ranking order and each device's names. Each check throws through Refuse, and the catch
 * turns the message into false with the reason, leaving *names untouched. Names pass through Name
 * on the way in, which cuts them to a record's size, and through NameToJson on the way out, which
 * writes non-UTF-8 bytes as hex so the document stays valid JSON.
 */
#include "driverd/core/KeptNames.h"

#include <set>
#include <stdexcept>

#include "daemon/core/Hex.h"
#include "wire/RecordText.h"
#include "wire/ZivuUsbRecords.h"

namespace driverd {
namespace {

using nlohmann::json;

// The throw unwinds to the catch in KeptNamesFromJson, which hands e.what() to the caller as the
// reason.
[[noreturn]] void Refuse(const std::string& why) { throw std::runtime_error(why); }

// A name as a record carries it: at most 39 bytes, cut at a character boundary. Bytes
// that are not UTF-8 (a client may send any) are kept as {"hex": "..."}.
std::string Name(const json& value, const std::string& what) {
    std::string name;
    if (value.is_string()) {
        name = value.get<std::string>();
    } else if (value.is_object() && value.contains("hex") && value.at("hex").is_string()) {
        std::vector<std::uint8_t> bytes;
        if (!zeldaemon::FromHex(value.at("hex").get<std::string>(), &bytes))
            Refuse(what + " is not hex");
        name.assign(bytes.begin(), bytes.end());
    } else {
        Refuse(what + " is not text");
    }
    // One byte under ZIVU_NAME_SIZE leaves room for a terminating zero in the record's fixed
    // field.
    return std::string(CutAtCharacterBoundary(name, ZIVU_NAME_SIZE - 1));
}

// Plain text when the string serializes cleanly, else the {"hex": ...} form that Name accepts on
// reading.
json NameToJson(const std::string& name) {
    try {
        (void)json(name).dump();  // throws for text that is not UTF-8
        return name;
    } catch (const json::exception&) {
        return {{"hex", zeldaemon::ToHex(reinterpret_cast<const std::uint8_t*>(name.data()),
                                         name.size())}};
    }
}

std::map<unsigned, std::string> ChannelNames(const json& names, const std::string& what) {
    if (!names.is_object()) Refuse(what + " is not an object");
    std::map<unsigned, std::string> byIndex;
    for (const auto& [index, name] : names.items()) {
        // used stays 0 if stoul throws, so an index it cannot parse at all is refused like one
        // with trailing text. For example, "7" gives number 7 with used 1 and is kept when under
        // ZIVU_MAX_CHANNELS, while "7a" stops with used 1 against a size of 2 and is refused.
        std::size_t used = 0;
        unsigned long number = 0;
        try {
            number = std::stoul(index, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != index.size() || number >= ZIVU_MAX_CHANNELS)
            Refuse(what + " has a channel index out of range: " + index);
        // The message names the index, so a refusal points at the channel that failed.
        byIndex[static_cast<unsigned>(number)] = Name(name, what + " " + index);
    }
    return byIndex;
}

json ChannelNamesToJson(const std::map<unsigned, std::string>& names) {
    json object = json::object();
    // Indices are written in decimal, the form ChannelNames parses back.
    for (const auto& [index, name] : names) object[std::to_string(index)] = NameToJson(name);
    return object;
}

}  // namespace

bool KeptNamesFromJson(const json& document, KeptNames* names, std::string* error) {
    try {
        KeptNames kept;
        if (!document.is_object()) Refuse("the state is not a JSON object");
        // A state file without "names" means nothing was kept yet: the flag is 0 and the order and
        // devices are empty.
        if (!document.contains("names")) {
            *names = std::move(kept);
            return true;
        }
        const json& member = document.at("names");
        if (!member.is_object()) Refuse("\"names\" is not an object");
        // Checked as a signed integer inside 0..0xFFFFFFFF before the uint32 read, so -1 or
        // 4294967296 is refused instead of wrapping.
        const json flag = member.value("include_device_name", json(0));
        if (!flag.is_number_integer() || flag.get<std::int64_t>() < 0 ||
            flag.get<std::int64_t>() > 0xFFFFFFFF)
            Refuse("\"include_device_name\" is not a 32-bit number");
        kept.includeDeviceName = flag.get<std::uint32_t>();
        // The set catches a key listed twice, which would otherwise give one device two ranks.
        std::set<std::string> ranked;
        for (const json& key : member.value("order", json::array())) {
            if (!key.is_string() || !ranked.insert(key.get<std::string>()).second)
                Refuse("\"order\" holds a key that is not text or is there twice");
            kept.order.push_back(key.get<std::string>());
        }
        const json devices = member.value("devices", json::object());
        if (!devices.is_object()) Refuse("\"names\".\"devices\" is not an object");
        for (const auto& [key, entry] : devices.items()) {
            if (!entry.is_object()) Refuse("the names of " + key + " are not an object");
            NamedDevice device;
            // An absent name leaves the optional unset; an absent port leaves it empty, and KeyFor
            // then treats the key as never seen at a port.
            if (entry.contains("name")) device.name = Name(entry.at("name"), "the name of " + key);
            if (entry.contains("port")) device.port = Name(entry.at("port"), "the port of " + key);
            device.inputs =
                ChannelNames(entry.value("inputs", json::object()), "the inputs of " + key);
            device.outputs =
                ChannelNames(entry.value("outputs", json::object()), "the outputs of " + key);
            kept.byKey.emplace(key, std::move(device));
        }
        *names = std::move(kept);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

// Writes name only when set and port, inputs and outputs only when non-empty, so what is left out
// reads back as the same defaults. It replaces any "names" member the document already has.
void AddKeptNamesToJson(const KeptNames& names, json* document) {
    json devices = json::object();
    for (const auto& [key, device] : names.byKey) {
        json entry = json::object();
        if (device.name) entry["name"] = NameToJson(*device.name);
        if (!device.port.empty()) entry["port"] = device.port;
        if (!device.inputs.empty()) entry["inputs"] = ChannelNamesToJson(device.inputs);
        if (!device.outputs.empty()) entry["outputs"] = ChannelNamesToJson(device.outputs);
        devices[key] = std::move(entry);
    }
    (*document)["names"] = {{"include_device_name", names.includeDeviceName},
                            {"order", names.order},
                            {"devices", std::move(devices)}};
}

}  // namespace driverd
