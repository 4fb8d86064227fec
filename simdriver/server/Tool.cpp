/*
 * Entry point of the simulated driver's command-line tool: it answers --version, parses the
 * arguments, then either serves until a signal arrives or sends one control command. The exit
 * status is 0 for version or help, 2 for a bad command line, otherwise whatever serving or the
 * command returns.
 */
#include "simdriver/server/Tool.h"

#include <iostream>

#include "daemon/server/ServeUntilSignal.h"
#include "simdriver/server/CommandLine.h"
#include "simdriver/server/ControlClient.h"
#include "simdriver/server/SimServer.h"
#include "zel/Version.h"

namespace simdriver {
namespace {

int Serve(const std::string& statePath) {
    SimServer server({"", statePath});
    return zeldaemon::ServeUntilSignal(server, "zel-usb-simdriver");
}

int Control(const nlohmann::json& command) {
    return zeldaemon::RunControlCommand("zel-usb-simdriver", command);
}

}  // namespace

int RunTool(const std::vector<std::string>& args) {
    // Only a lone --version skips the parser; with any other argument beside it, the parser
    // decides.
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "zel-usb-simdriver " << ZEL_VERSION << "\n";
        return 0;
    }
    ParsedCommandLine parsed;
    std::string error;
    if (!ParseCommandLine(args, &parsed, &error)) {
        std::cerr << "zel-usb-simdriver: " << error << "\n" << Usage();
        return 2;
    }
    if (parsed.help) {
        std::cout << Usage();
        return 0;
    }
    if (parsed.serve) return Serve(parsed.statePath);
    return Control(parsed.command);
}

}  // namespace simdriver
