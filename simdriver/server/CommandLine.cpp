/*
 * Turns the tool's arguments into a serve request, a help request or one JSON control command. A
 * single table of subcommands drives both the parsing and the usage text. Parse finds the
 * subcommand by its first argument, and Split sorts the rest into positionals and known options. A
 * form is then chosen: one whose flag was given, otherwise the first form without a flag. Parse
 * checks the form's positional count, and the form's fill writes the fields. Bad input is thrown
 * as UsageError or WrongShape; ParseCommandLine catches it and resets the result, so a failure
 * never leaves a half-filled result.
 */
#include "simdriver/server/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>

namespace simdriver {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;
using Options = std::map<std::string, std::string>;

// Upper bound for codes, statuses and counts: 4294967295, the largest unsigned 32-bit value.
constexpr long long kU32Max = 0xFFFFFFFFll;

// Its message becomes the `error` text that ParseCommandLine hands back.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown by a form's fill for arguments of the wrong shape: the error names the form.
struct WrongShape {};

// Turns a ParseNumber failure into a message that names the argument and its range, e.g. "--count
// must be a number from 0 to 4294967295, not 'x'".
long long Number(const std::string& what, const std::string& text, long long minimum,
                 long long maximum) {
    long long value;
    if (!ParseNumber(text, minimum, maximum, &value))
        throw UsageError(what + " must be a number from " + std::to_string(minimum) + " to " +
                         std::to_string(maximum) + ", not '" + text + "'");
    return value;
}

// --count is optional; when it is absent, the command gets no "count" key at all.
void Count(Options& o, json& c) {
    if (o.count("--count")) c["count"] = Number("--count", o["--count"], 0, kU32Max);
}

// serve builds no JSON command. statePath stays empty without --state.
void FillServe(const Args&, Options& o, ParsedCommandLine& p) {
    p.serve = true;
    if (o.count("--state")) p.statePath = o["--state"];
}

void FillPlug(const Args&, Options& o, ParsedCommandLine& p) {
    json& c = p.command;
    if (o.count("--serial")) c["serial"] = o["--serial"];
    if (o.count("--name")) c["name"] = o["--name"];
    // Each of --inputs, --outputs and --sources must be 0 to 256; a missing one leaves its key out
    // of the command.
    for (const char* key : {"inputs", "outputs", "sources"})
        if (o.count(std::string("--") + key))
            c[key] = Number(std::string("--") + key, o[std::string("--") + key], 0, 256);
}

void FillStream(const Args& pos, Options&, ParsedCommandLine& p) {
    // pos[0] exists because Parse already required exactly one positional. Any word but "on" or
    // "off" reports the form's usage line.
    if (pos[0] != "on" && pos[0] != "off") throw WrongShape{};
    p.command["on"] = pos[0] == "on";
}

// The range admits both signed and unsigned spellings. 4294967295 and 0xFFFFFFFF both become -1,
// and 0x80000000 becomes -2147483648. A negative hex value never reaches here, because ParseNumber
// refuses it.
void FillNotify(const Args& pos, Options&, ParsedCommandLine& p) {
    // The event code is a signed word; hex gives its bit pattern.
    p.command["code"] = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(Number("CODE", pos[0], -2147483648ll, kU32Max)));
}

void FillFail(const Args& pos, Options& o, ParsedCommandLine& p) {
    // Both positionals are present because this form requires exactly two.
    p.command["code"] = Number("CODE", pos[0], 0, kU32Max);
    p.command["status"] = Number("STATUS", pos[1], 0, kU32Max);
    Count(o, p.command);
}

void FillAnswer(const Args& pos, Options& o, ParsedCommandLine& p) {
    p.command["code"] = Number("CODE", pos[0], 0, kU32Max);
    // The bytes are passed on as text, unchecked here.
    p.command["hex"] = pos[1];
    Count(o, p.command);
}

void FillDelay(const Args& pos, Options& o, ParsedCommandLine& p) {
    p.command["code"] = Number("CODE", pos[0], 0, kU32Max);
    // The delay is capped at 3600000 ms.
    p.command["ms"] = Number("MS", pos[1], 0, 3600000);
    Count(o, p.command);
}

void FillVersion(const Args& pos, Options& o, ParsedCommandLine& p) {
    json& c = p.command;
    c["major"] = Number("MAJOR", pos[0], 0, 255);
    c["minor"] = Number("MINOR", pos[1], 0, 255);
    if (!o.count("--driver")) return;
    const std::string& text = o["--driver"];
    std::size_t dot1 = text.find('.'), dot2 = text.find('.', dot1 + 1);
    if (dot1 == std::string::npos || dot2 == std::string::npos)
        throw UsageError("--driver takes MAJOR.MINOR.BUILD");
    c["driver_major"] = Number("driver major", text.substr(0, dot1), 0, 255);
    c["driver_minor"] = Number("driver minor", text.substr(dot1 + 1, dot2 - dot1 - 1), 0, 255);
    c["driver_build"] = Number("driver build", text.substr(dot2 + 1), 0, kU32Max);
}

// The serial is sent as given, with no check here.
void FillUnplug(const Args& pos, Options&, ParsedCommandLine& p) { p.command["serial"] = pos[0]; }
void FillDropouts(const Args& pos, Options&, ParsedCommandLine& p) {
    p.command["count"] = Number("N", pos[0], 0, kU32Max);
}
// --clear, where a command takes it, is its only option.
void FillClear(const Args&, Options& o, ParsedCommandLine& p) {
    if (o.count("--clear")) p.command["clear"] = true;
}
// dump and quit send only {"command": name}.
void FillNothing(const Args&, Options&, ParsedCommandLine&) {}

// One way to call a subcommand: its usage line and how its arguments become the command.
struct Form {
    const char* shape;  // the usage line after the program's name
    const char* help;   // what it does, beside the shape in the usage ("" for nothing)
    // The exact number of positional arguments the form takes; Parse rejects any other count.
    std::size_t positional;
    const char* whenFlag;  // the form taken when this flag is given; null: otherwise
    void (*fill)(const Args& positional, Options& options, ParsedCommandLine& parsed);
};

struct Subcommand {
    // Matched against the first argument.
    const char* name;
    std::vector<std::string> options;  // take a value
    std::vector<std::string> flags;    // take none
    std::vector<Form> forms;
};

// Built once and shared by Parse and MakeUsage, so the usage always lists exactly the commands
// that parse. Every subcommand has one form without whenFlag, which Parse relies on as the
// fallback.
const std::vector<Subcommand>& Subcommands() {
    static const std::vector<Subcommand> table{
        {"serve",
         {"--state"},
         {},
         {{"serve [--state FILE]", "run the substitute driver", 0, nullptr, FillServe}}},
        {"plug",
         {"--serial", "--name", "--inputs", "--outputs", "--sources"},
         {},
         {{"plug [--serial S] [--name N] [--inputs N] [--outputs N] [--sources N]", "", 0, nullptr,
           FillPlug}}},
        {"unplug", {}, {}, {{"unplug SERIAL", "", 1, nullptr, FillUnplug}}},
        {"stream", {}, {}, {{"stream on|off", "", 1, nullptr, FillStream}}},
        {"notify", {}, {}, {{"notify CODE", "", 1, nullptr, FillNotify}}},
        {"fail",
         {"--count"},
         {"--clear"},
         {{"fail CODE STATUS [--count N]", "fail the next N requests with CODE (0: until cleared)",
           2, nullptr, FillFail},
          {"fail --clear", "clear every injected failure, answer and delay", 0, "--clear",
           FillClear}}},
        {"answer",
         {"--count"},
         {},
         {{"answer CODE HEX [--count N]", "answer the next N requests with CODE with these bytes",
           2, nullptr, FillAnswer}}},
        {"delay",
         {"--count"},
         {},
         {{"delay CODE MS [--count N]", "answer the next N requests with CODE MS late", 2, nullptr,
           FillDelay}}},
        {"version",
         {"--driver"},
         {},
         {{"version MAJOR MINOR [--driver MAJOR.MINOR.BUILD]", "", 2, nullptr, FillVersion}}},
        {"dropouts", {}, {}, {{"dropouts N", "", 1, nullptr, FillDropouts}}},
        {"dump", {}, {}, {{"dump", "", 0, nullptr, FillNothing}}},
        {"log", {}, {"--clear"}, {{"log [--clear]", "", 0, nullptr, FillClear}}},
        {"quit", {}, {}, {{"quit", "", 0, nullptr, FillNothing}}},
    };
    return table;
}

std::string MakeUsage() {
    static constexpr std::size_t kShapeWidth = 30;
    std::string usage = "usage: zel-usb-simdriver COMMAND [ARGS]\n";
    auto line = [&usage](std::string shape, const std::string& help) {
        // Shapes with help text are padded to 30 columns so the help lines up. A shape of 28 or
        // more characters gets just two spaces, e.g. the 28-character "fail CODE STATUS [--count
        // N]" ends at column 30.
        if (!help.empty()) shape.resize(std::max(shape.size() + 2, kShapeWidth), ' ');
        usage += "  " + shape + help + "\n";
    };
    for (const Subcommand& command : Subcommands())
        for (const Form& form : command.forms) line(form.shape, form.help);
    line("--help | --version", "");
    return usage + "Codes and statuses are decimal or 0x-prefixed hex.\n";
}

// Splits ARGS into positional arguments and the command's --options.
Options Split(const Args& args, const Subcommand& command, Args* positional) {
    auto has = [](const std::vector<std::string>& list, const std::string& arg) {
        return std::find(list.begin(), list.end(), arg) != list.end();
    };
    Options values;
    // Index 0 is the subcommand name.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only a "--" prefix marks an option, so "-1" and "-" are positionals. This lets notify
        // take a negative code.
        if (arg.rfind("--", 0) != 0) {
            positional->push_back(arg);
        } else if (has(command.flags, arg)) {
            // Only the presence of a flag matters.
            values[arg] = "";
        } else if (has(command.options, arg)) {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            // The next argument is taken as the value even if it starts with "--". A repeated
            // option keeps its last value.
            values[arg] = args[++i];
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    return values;
}

void Parse(const Args& args, ParsedCommandLine* parsed) {
    if (args.empty()) throw UsageError("no command given");
    const std::string& name = args[0];
    // Help wins over everything; later arguments are ignored.
    if (name == "help" || name == "--help" || name == "-h") {
        parsed->help = true;
        return;
    }
    const auto& table = Subcommands();
    auto command = std::find_if(table.begin(), table.end(),
                                [&](const Subcommand& c) { return name == c.name; });
    if (command == table.end()) throw UsageError("unknown command '" + name + "'");
    Args positional;
    Options options = Split(args, *command, &positional);
    // Flagged forms are tried first. So "fail 1 2 --clear" picks the clear form, and its
    // positional check then fails with "usage: zel-usb-simdriver fail --clear".
    auto form = std::find_if(command->forms.begin(), command->forms.end(), [&](const Form& f) {
        return f.whenFlag && options.count(f.whenFlag);
    });
    if (form == command->forms.end())
        form = std::find_if(command->forms.begin(), command->forms.end(),
                            [](const Form& f) { return !f.whenFlag; });
    const std::string wrongShape = std::string("usage: zel-usb-simdriver ") + form->shape;
    // The error shows the chosen form's own usage line.
    if (positional.size() != form->positional) throw UsageError(wrongShape);
    // Only non-serve commands get a JSON object, and fill adds its fields to it.
    if (command->name != std::string("serve")) parsed->command = json{{"command", name}};
    try {
        form->fill(positional, options, *parsed);
    } catch (const WrongShape&) {
        throw UsageError(wrongShape);
    }
}

}  // namespace

const std::string& Usage() {
    // Built on first use.
    static const std::string usage = MakeUsage();
    return usage;
}

bool ParseNumber(const std::string& text, long long minimum, long long maximum, long long* value) {
    if (text.empty()) return false;
    // "0x" alone is not taken as hex: it parses as decimal 0 followed by 'x', and fails.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    // Refuses a leading '+' or space, which strtoll would accept. It also refuses '-' after 0x, so
    // hex values are never negative.
    if (*begin == '+' || *begin == ' ' || (hex && *begin == '-')) return false;
    char* end = nullptr;
    // Cleared so an ERANGE from an overflowing value can be told apart from a leftover errno.
    errno = 0;
    long long parsed = std::strtoll(begin, &end, hex ? 16 : 10);
    // *end must be the terminator, so trailing text such as "12ab" fails. Example: "0x1F" with
    // range 0..255 gives 31.
    if (errno != 0 || end == begin || *end != '\0' || parsed < minimum || parsed > maximum)
        return false;
    *value = parsed;
    return true;
}

bool ParseCommandLine(const Args& args, ParsedCommandLine* parsed, std::string* error) {
    *parsed = ParsedCommandLine{};
    try {
        Parse(args, parsed);
        return true;
    } catch (const UsageError& e) {
        *parsed = ParsedCommandLine{};
        if (error) *error = e.what();
        return false;
    }
}

}  // namespace simdriver
