/*
 * Runs one invocation of the control program. Run wraps RunCommand and turns every CtlError into a
 * message on the error stream plus its exit code. RunCommand first consumes the program's own
 * options, then answers "help" itself. Otherwise it looks the command name up in a fixed table of
 * handlers and passes the remaining words to that handler, unless those words ask for help. Usage
 * errors also print the synopsis and a hint naming the --help to try.
 */
#include "Ctl.h"

#include <algorithm>
#include <map>

#include "CtlCommands.h"
#include "CtlError.h"
#include "CtlHelp.h"

namespace ctl {

namespace {

using Handler = int (*)(Context&, const Words&);

const std::map<std::string, Handler>& Commands() {
    // The table is built once, on the first call.
    static const std::map<std::string, Handler> commands = {
        {"status", CmdStatus}, {"devices", CmdDevices}, {"channels", CmdChannels},
        {"get", CmdGet},       {"set", CmdSet},         {"watch", CmdWatch},
    };
    return commands;
}

// --help or -h among a command's options (not after "--").
bool AsksForHelp(const Words& words) {
    for (const std::string& word : words) {
        // Words after "--" are operands, so a "--help" there is passed to the command.
        if (word == "--") return false;
        if (word == "--help" || word == "-h") return true;
    }
    return false;
}

int RunCommand(Context& context, Words args) {
    // Options of the program itself come before the command.
    while (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
        const std::string option = args[0];
        args.erase(args.begin());
        if (option == "--json") {
            context.json = true;
        } else if (option == "--help" || option == "-h") {
            PrintHelp(context.out, "");
            return kExitOk;
        } else if (option == "--version") {
            context.out << "zel-usb-ctl " << ZEL_CTL_VERSION << '\n';
            return kExitOk;
        } else {
            throw CtlError(kExitUsage, "unknown option " + option, "zel-usb-ctl");
        }
    }
    if (args.empty()) throw CtlError(kExitUsage, "missing command", "zel-usb-ctl");
    const std::string name = args[0];
    const Words rest(args.begin() + 1, args.end());
    if (name == "help") {
        std::string topic;
        // "help set" gives the topic "set". A bare "help" gives an empty topic, the same general
        // help that --help prints.
        for (const std::string& word : rest) topic += (topic.empty() ? "" : " ") + word;
        if (!PrintHelp(context.out, topic))
            throw CtlError(kExitUsage, "no command '" + topic + "'", "help");
        return kExitOk;
    }
    const auto command = Commands().find(name);
    if (command == Commands().end())
        throw CtlError(kExitUsage, "unknown command '" + name + "'", "zel-usb-ctl");
    if (AsksForHelp(rest)) {
        PrintHelp(context.out, name);
        return kExitOk;
    }
    return command->second(context, rest);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const Options& options) {
    Context context(out, err, options);
    try {
        return RunCommand(context, args);
    } catch (const CtlError& error) {
        // Standard output is flushed first, so anything already printed appears before the error
        // when both streams share a terminal.
        out.flush();
        err << "zel-usb-ctl: " << error.what() << '\n';
        if (error.ExitCode() == kExitUsage) {
            // A usage error of "set rate" ends with "Try 'zel-usb-ctl set --help'.", while one of
            // "zel-usb-ctl" ends with "Try 'zel-usb-ctl --help'.".
            err << Synopsis(error.UsageOf()) << "\n"
                << "Try 'zel-usb-ctl "
                << (error.UsageOf() == "zel-usb-ctl"
                        ? std::string()
                        : error.UsageOf().substr(0, error.UsageOf().find(' ')) + " ")
                << "--help'.\n";
        }
        return error.ExitCode();
    }
}

}  // namespace ctl
