// get: one setting, as the page that shows it reads it.
#include "CmdSupport.h"
#include "CtlError.h"
#include "CtlTable.h"

namespace ctl {

namespace {

// Each branch checks its positional count before reading anything from the driver, and an unknown
// item raises a usage error. asJson is true when either the global flag or this command's --json
// is given, and print picks between the JSON value and the human text for the simple settings.
int Get(Context& context, const std::string& item, const CommandArgs& args) {
    const std::string command = "get " + item;
    const bool asJson = context.json || args.Has("--json");
    CDrv& drv = context.Driver();
    std::ostream& out = context.out;
    auto print = [&](const json& value, const std::string& text) {
        if (asJson) {
            PrintJson(out, value);
        } else {
            out << text << '\n';
        }
    };

    if (item == "stream-depth") {
        args.ExpectPositional(0, 0);
        const json depth = Must(ReadStreamDepth(drv), DepthName(item));
        print(depth, DepthHuman(depth));
    } else if (item == "asio-depth" || item == "wdm-depth") {
        args.ExpectPositional(0, 0);
        // Samples are counted at the rate in use, as the buffer page does.
        const Reading rate = ReadRate(drv);
        // With the rate unreadable, 0 Hz is passed, and DepthHuman then shows "samples unknown (no
        // rate)" if the depth carries a null sample count.
        const std::uint32_t rateHz = rate.Ok() ? rate.value["hz"].get<std::uint32_t>() : 0;
        const json depth = Must(ReadAudioDepth(drv, item == "wdm-depth", rateHz), DepthName(item));
        print(depth, DepthHuman(depth));
    } else if (item == "rate") {
        args.ExpectPositional(0, 0);
        const json rate = Must(ReadRate(drv), "sampling rate");
        print(rate, RateHuman(rate));
    } else if (item == "clock-source") {
        args.ExpectPositional(0, 0);
        const json source = Must(ReadClockSource(drv), "clock sources");
        // A null reading means that no device offers clock sources, which is reported as refused
        // rather than printed.
        if (source.is_null()) throw CtlError(kExitRefused, "no device offers clock sources");
        if (asJson) {
            PrintJson(out, source);
        } else {
            // Lists every source and marks the one whose index equals the current index with "* ".
            for (const json& entry : source["sources"]) {
                const bool current = entry["index"] == source["index"];
                out << (current ? "* " : "  ") << entry["index"].get<unsigned>() << "  "
                    << entry["name"].get<std::string>() << '\n';
            }
        }
    } else if (item == "order") {
        args.ExpectPositional(0, 0);
        json serials = json::array();
        std::string text;
        // Serial numbers in the order AllDevices gives them. With no devices the text form prints
        // nothing at all, while the JSON form prints an empty array.
        for (const DeviceRow& row : AllDevices(drv)) {
            serials.push_back(FieldString(row.record.SerialNumber));
            if (!text.empty()) text += '\n';
            text += FieldString(row.record.SerialNumber);
        }
        if (asJson) {
            PrintJson(out, serials);
        } else if (!text.empty()) {
            out << text << '\n';
        }
    } else if (item == "device-name") {
        args.ExpectPositional(1, 1);
        const std::vector<DeviceRow> rows = DevicesToSearch(drv);
        // The device is named by its position in 'devices' or by its serial number, as FindDevice
        // resolves it.
        const DeviceRow& row = FindDevice(rows, args.Positional()[0], command);
        print(DeviceJson(row), FieldString(row.record.DeviceName));
    } else if (item == "channel-name") {
        args.ExpectPositional(2, 2);
        const bool outputs = Outputs(args, command);
        const Reading include = ReadIncludeDeviceName(drv);
        const ChannelRow row =
            FindChannel(drv, outputs, args.Positional()[0], args.Positional()[1], command);
        // An include flag that cannot be read counts as off, as it does in the channels command.
        print(ChannelJson(row, include.Ok() && include.value.get<bool>()),
              FieldString(row.record.ChannelName));
    } else if (item == "include-device-name") {
        args.ExpectPositional(0, 0);
        const json flag = Must(ReadIncludeDeviceName(drv), "include-device-name setting");
        print(flag, flag.get<bool>() ? "on" : "off");
    } else {
        throw CtlError(kExitUsage, "unknown setting '" + item + "'", "get");
    }
    return kExitOk;
}

}  // namespace

int CmdGet(Context& context, const Words& words) {
    // "get --bogus" builds CommandArgs only so that the unknown option is reported; "get --json"
    // gets past that check and then fails with "missing setting".
    if (words.empty() || words[0].empty() || words[0][0] == '-') {
        CommandArgs("get", words, {"--json"});  // rejects unknown options first
        throw CtlError(kExitUsage, "missing setting", "get");
    }
    // The command name carries the item, so errors read as coming from "get rate" and so on;
    // --input and --output are accepted for every item.
    const CommandArgs args("get " + words[0], Words(words.begin() + 1, words.end()),
                           {"--json", "--input", "--output"});
    return Get(context, words[0], args);
}

}  // namespace ctl
