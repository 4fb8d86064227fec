#include "simdriver/server/Tool.h"

#include <iostream>

#include "daemon/server/ServeUntilSignal.h"
#include "platform/RunDir.h"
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
    std::string error;
    std::string runDir = platform::RuntimeDir(&error);
    if (runDir.empty()) {
        std::cerr << "zel-usb-simdriver: " << error << "\n";
        return 1;
    }
    nlohmann::json answer;
    if (!SendControlCommand(runDir, command, &answer, &error)) {
        std::cerr << "zel-usb-simdriver: " << error << "\n";
        return 1;
    }
    if (!answer.value("ok", false)) {
        std::cerr << "zel-usb-simdriver: " << answer.value("error", std::string("refused")) << "\n";
        return 1;
    }
    const nlohmann::json& result = answer["result"];
    if (!result.is_null())
        std::cout << result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}

}  // namespace

int RunTool(const std::vector<std::string>& args) {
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
