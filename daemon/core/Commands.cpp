/*
 * Runs one JSON control command and wraps its result or error in an answer object. ExecuteCommand
 * checks the shape, reads "command" and handles "quit" itself. It then tries the host's own table
 * and only after that the backend. Every exception raised on the way, including ones from Field
 * and the backend, becomes {"ok": false, "error": ...}. The fault-injection commands first check
 * that the core allows them.
 */
#include "daemon/core/Commands.h"

#include <functional>
#include <map>

#include "daemon/core/CommandFields.h"
#include "daemon/core/Hex.h"

namespace zeldaemon {
namespace {

using nlohmann::json;

// Throwing here refuses fail, answer and delay before any field is read when injection is off.
void CheckFaultInjection(const DriverCore& core) {
    if (!core.FaultInjection())
        throw CommandError("this daemon does not inject faults (serve --allow-fault-injection)");
}

json Fail(DriverCore& core, const json& c) {
    CheckFaultInjection(core);
    // With "clear" true, all failure, answer and delay rules go and no other field is read.
    if (Field<bool>(c, "clear", false)) {
        core.ClearFaults();
        return nullptr;
    }
    // "code" and "status" are required and "count" defaults to 1. A status of 0 removes the
    // failure rule instead of adding one.
    core.Fail(Field<std::uint32_t>(c, "code"), Field<std::uint32_t>(c, "status"),
              Field<std::uint32_t>(c, "count", 1));
    return nullptr;
}

json Answer(DriverCore& core, const json& c) {
    CheckFaultInjection(core);
    std::vector<std::uint8_t> bytes;
    // Bad hex is refused before the code or count are read.
    if (!FromHex(Field<std::string>(c, "hex"), &bytes))
        throw CommandError("\"hex\" must be an even number of hex digits");
    core.Answer(Field<std::uint32_t>(c, "code"), std::move(bytes),
                Field<std::uint32_t>(c, "count", 1));
    return nullptr;
}

json Log(DriverCore& core, const json& c) {
    // The log is copied before clearing, so the answer still holds the entries that "clear"
    // removes.
    json log = LogToJson(core.Log());
    if (Field<bool>(c, "clear", false)) core.ClearLog();
    return log;
}

using Handler = std::function<json(DriverCore&, const json&)>;

const std::map<std::string, Handler>& Commands() {
    // Built once, on the first call, and shared by every later call.
    static const std::map<std::string, Handler> commands{
        {"notify",
         [](DriverCore& core, const json& c) {
             // Unlike the fault commands, notify works whether or not fault injection is allowed.
             core.Notify(Field<std::int32_t>(c, "code"));
             return json(nullptr);
         }},
        {"fail", Fail},
        {"answer", Answer},
        {"delay",
         [](DriverCore& core, const json& c) {
             CheckFaultInjection(core);
             core.Delay(Field<std::uint32_t>(c, "code"), Field<std::uint32_t>(c, "ms"),
                        Field<std::uint32_t>(c, "count", 1));
             return json(nullptr);
         }},
        {"log", Log},
    };
    return commands;
}

}  // namespace

json ExecuteCommand(DriverCore& core, const json& command, bool* quit) {
    try {
        if (!command.is_object()) throw CommandError("a command is a JSON object");
        std::string name = Field<std::string>(command, "command");
        if (name == "quit") {
            if (quit) *quit = true;
            return {{"ok", true}, {"result", nullptr}};
        }
        // A name in this table is never passed to the backend, even when the backend knows it.
        if (auto it = Commands().find(name); it != Commands().end())
            return {{"ok", true}, {"result", it->second(core, command)}};
        std::optional<json> result = core.Backend().Command(name, command);
        // The backend answers nullopt for names it does not know, which becomes the "unknown
        // command" error.
        if (!result) throw CommandError("unknown command \"" + name + "\"");
        return {{"ok", true}, {"result", std::move(*result)}};
    } catch (const std::exception& e) {
        return {{"ok", false}, {"error", e.what()}};
    }
}

json LogToJson(const RequestLog& log) {
    json list = json::array();
    for (const LogEntry& entry : log)
        list.push_back(
            {{"connection", entry.connection}, {"code", entry.code}, {"status", entry.status}});
    return list;
}

}  // namespace zeldaemon
