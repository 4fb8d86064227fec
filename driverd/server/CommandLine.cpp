/*
 * Turns the argument list into a ParsedCommandLine, then RunTool acts on it. `--version` and help
 * print and return 0. `serve` runs a DaemonServer whose factory builds a DriverCore around a
 * LinuxAudioBackend fed by PipeWire. Status, log and quit go as JSON to a running daemon through
 * RunControlCommand. A parse failure prints the reason and the usage to stderr and returns 2.
 */
#include "driverd/server/CommandLine.h"

#include <iostream>

#include "daemon/server/ControlClient.h"
#include "daemon/server/DaemonServer.h"
#include "daemon/server/ServeUntilSignal.h"
#include "driverd/core/LinuxAudioBackend.h"
#include "driverd/server/PwFeed.h"
#include "zel/Version.h"

namespace driverd {
namespace {

constexpr const char* kProgram = "zel-usb-driverd";

// The factory captures the roots and flag by value. `saved` may be null, and then empty kept state
// is used. When it is present, both KeptState and KeptNames must parse, or the factory returns a
// null core with the parsers' `error`.
int Serve(const ParsedCommandLine& parsed) {
    const FeedRoots roots{parsed.procfsRoot, parsed.sysfsRoot};
    const bool faults = parsed.faultInjection;
    zeldaemon::DaemonSpec spec{
        kProgram, [roots, faults](const nlohmann::json* saved, std::string* error) {
            KeptState kept;
            KeptNames names;
            if (saved && (!KeptStateFromJson(*saved, &kept, error) ||
                          !KeptNamesFromJson(*saved, &names, error)))
                return std::unique_ptr<zeldaemon::DriverCore>();
            auto core = std::make_unique<zeldaemon::DriverCore>(std::make_unique<LinuxAudioBackend>(
                MakePwFeed(roots), std::move(kept), std::move(names)));
            // A user's daemon cannot be told to fail requests; tests ask for it.
            core->SetFaultInjection(faults);
            return core;
        }};
    zeldaemon::DaemonServer server(std::move(spec), {"", parsed.statePath});
    return zeldaemon::ServeUntilSignal(server, kProgram);
}

int Control(const nlohmann::json& command) {
    return zeldaemon::RunControlCommand(kProgram, command);
}

}  // namespace

const std::string& Usage() {
    static const std::string usage =
        "usage: zel-usb-driverd COMMAND [ARGS]\n"
        "  serve [--procfs-root DIR] [--sysfs-root DIR] [--state FILE]\n"
        "        [--allow-fault-injection]\n"
        "                                run the driver daemon\n"
        "  status                        what the running daemon sees, and what it cannot\n"
        "  log                           the requests the running daemon answered\n"
        "  quit                          end the running daemon\n"
        "  --help | --version\n";
    return usage;
}

// Resets `parsed` first. Help words ignore any further arguments, and status, log and quit take
// none. Serve options may repeat, with the last one winning. Each value option takes the next
// argument if it is non-empty, even one starting with "--". Examples: ["serve", "--state"] fails
// with "--state needs a value", and ["serve", "--state", "--sysfs-root"] sets statePath to
// "--sysfs-root".
bool ParseCommandLine(const std::vector<std::string>& args, ParsedCommandLine* parsed,
                      std::string* error) {
    *parsed = ParsedCommandLine{};
    if (args.empty()) {
        *error = "no command given";
        return false;
    }
    const std::string& name = args[0];
    if (name == "help" || name == "--help" || name == "-h") {
        parsed->help = true;
        return true;
    }
    if (name == "status" || name == "log" || name == "quit") {
        if (args.size() != 1) {
            *error = "usage: zel-usb-driverd " + name;
            return false;
        }
        parsed->command = {{"command", name}};
        return true;
    }
    if (name != "serve") {
        *error = "unknown command '" + name + "'";
        return false;
    }
    parsed->serve = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--allow-fault-injection") {
            parsed->faultInjection = true;
            continue;
        }
        std::string* target = args[i] == "--procfs-root"  ? &parsed->procfsRoot
                              : args[i] == "--sysfs-root" ? &parsed->sysfsRoot
                              : args[i] == "--state"      ? &parsed->statePath
                                                          : nullptr;
        if (!target) {
            *error = "unknown option " + args[i];
            return false;
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            *error = args[i] + " needs a value";
            return false;
        }
        *target = args[++i];
    }
    return true;
}

// `--version` counts only on its own. ["--version", "x"] reaches the parser and fails as "unknown
// command '--version'".
int RunTool(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << kProgram << " " << ZEL_VERSION << "\n";
        return 0;
    }
    ParsedCommandLine parsed;
    std::string error;
    if (!ParseCommandLine(args, &parsed, &error)) {
        std::cerr << kProgram << ": " << error << "\n" << Usage();
        return 2;
    }
    if (parsed.help) {
        std::cout << Usage();
        return 0;
    }
    if (parsed.serve) return Serve(parsed);
    return Control(parsed.command);
}

}  // namespace driverd
