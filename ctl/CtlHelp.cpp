/*
 * Holds the program's help texts and prints them. Each subcommand's page is a synopsis plus body
 * text, kept in a map built on first use. Find looks a command up by its first word only, so "set
 * rate" shows the whole set page. PrintHelp writes the overview for an empty command, a page for a
 * known one, and returns false for anything else. Synopsis gives the usage line printed after a
 * usage error and falls back to the program's general usage line.
 */
#include "CtlHelp.h"

#include <map>

namespace ctl {

namespace {

// One help page: synopsis is printed after "Usage: ", and text follows after a blank line; each
// text ends with its own newline.
struct Help {
    const char* synopsis;
    const char* text;
};

// Printed as it stands for help with no command. It carries its own Usage line, and its exit
// statuses 0 to 3 match kExitOk through kExitNoDriver.
const char* const kOverview =
    "Usage: zel-usb-ctl [--json] COMMAND [ARGS]\n"
    "\n"
    "Reads and changes the settings the USB audio interface's driver keeps, as the control\n"
    "panel does.\n"
    "\n"
    "Commands:\n"
    "  status                      versions, devices, rate, clock source, depths, drop-outs\n"
    "  devices                     the connected devices, in ranking order\n"
    "  channels                    the input and output channels and their names\n"
    "  get SETTING                 one setting\n"
    "  set SETTING VALUE...        change one setting\n"
    "  watch                       say what changes: devices arriving and leaving, settings\n"
    "  help [COMMAND]              this text, or a command's\n"
    "\n"
    "Settings: stream-depth, asio-depth, wdm-depth, rate, clock-source, order, device-name,\n"
    "channel-name, include-device-name.\n"
    "\n"
    "--json prints what a read command reports as JSON (see zel-usb-ctl(1)).\n"
    "Exit status: 0 done, 1 the driver refused, 2 bad usage, 3 no driver.\n"
    "'zel-usb-ctl COMMAND --help' tells more about a command.\n";

const std::map<std::string, Help>& Pages() {
    // A function-local static, so the map is built on the first call rather than during static
    // initialisation. The keys are whole command names, so a setting name such as "rate" finds
    // nothing.
    static const std::map<std::string, Help> pages = {
        {"status",
         {"zel-usb-ctl status [--json]",
          "The driver interface and driver versions, the devices, the sampling rate and its\n"
          "selection mode, the clock source, the three buffer depths, the drop-out count and\n"
          "the include-device-name setting. What cannot be read is shown as unavailable\n"
          "(null in JSON).\n"}},
        {"devices",
         {"zel-usb-ctl devices [--json]",
          "The connected devices in the driver's order, which is the ranking: position (#),\n"
          "serial number and name. A device is named elsewhere by its # or its serial.\n"}},
        {"channels",
         {"zel-usb-ctl channels [--input|--output] [--device DEVICE] [--json]",
          "The channels of both directions, or of one: direction, the device's serial number,\n"
          "# (the channel's number on its device, from 0), device name, channel name,\n"
          "hardware name and the name ASIO hosts show. --device keeps one device's channels\n"
          "(DEVICE: its # in 'devices' or its serial number).\n"}},
        {"get",
         {"zel-usb-ctl get SETTING [ARGS] [--json]",
          "Settings:\n"
          "  stream-depth                  stream buffer depth (JSON: also its range and step)\n"
          "  asio-depth, wdm-depth         ASIO / WDM sound buffer depth, with samples\n"
          "  rate                          sampling rate and mode (JSON: also the offered rates)\n"
          "  clock-source                  the clock sources of the first device (* = in use)\n"
          "  order                         serial numbers in ranking order\n"
          "  device-name DEVICE            a device's name\n"
          "  channel-name --input|--output DEVICE CHANNEL\n"
          "                                a channel's name (DEVICE: # in 'devices' or serial;\n"
          "                                CHANNEL: its # on that device in 'channels')\n"
          "  include-device-name           on or off (one setting for inputs and outputs)\n"}},
        {"set",
         {"zel-usb-ctl set SETTING VALUE...",
          "Settings:\n"
          "  stream-depth|asio-depth|wdm-depth DEPTH\n"
          "        DEPTH in ms or us (4ms, \"4.5 ms\", 4500us, or what 'get' prints), taken\n"
          "        down to the slider's step; a depth outside the slider's range is refused\n"
          "        (ASIO and WDM: 1 to 80 ms in 1 ms steps)\n"
          "  rate RATE             one of the offered rates, in Hz or kHz (48000, 48k, 48kHz,\n"
          "                        44.1kHz); refused in automatic mode and while audio streams\n"
          "  clock-source SOURCE   by # or name in 'get clock-source'; refused while audio\n"
          "                        streams\n"
          "  order SERIAL...       these devices first, in this order; the rest follow\n"
          "  device-name DEVICE NAME\n"
          "  channel-name --input|--output DEVICE CHANNEL NAME\n"
          "        names are cut to 39 bytes at a character boundary; an empty name is kept\n"
          "  include-device-name on|off   (also yes/no, true/false, 1/0)\n"
          "Use -- before a name that begins with '-'.\n"}},
        {"watch",
         {"zel-usb-ctl watch [--json]",
          "Says what changes, as it happens, one line each, until interrupted (SIGINT or\n"
          "SIGTERM: status 0):\n"
          "  device arrived: SERIAL \"NAME\"      device left: SERIAL \"NAME\"\n"
          "  changed: SETTING VALUE              as 'set' names it, e.g.\n"
          "    changed: rate 44.1 kHz (manual)\n"
          "    changed: channel-name --input SIM000001 0 \"Vocal\"\n"
          "  driver unavailable, driver available\n"
          "With --json each line is one JSON object.\n"}},
        {"help",
         {"zel-usb-ctl help [COMMAND]", "Prints the help of the program or of a command.\n"}},
    };
    return pages;
}

const Help* Find(const std::string& command) {
    // Takes the text before the first space; with no space, find gives npos and substr keeps the
    // whole text. Example: "set rate" looks up "set".
    const std::string first = command.substr(0, command.find(' '));
    const auto it = Pages().find(first);
    // Returns a pointer into the static map, which stays valid for the rest of the program.
    return it == Pages().end() ? nullptr : &it->second;
}

}  // namespace

bool PrintHelp(std::ostream& out, const std::string& command) {
    // An empty command prints the overview instead of a page.
    if (command.empty()) {
        out << kOverview;
        return true;
    }
    const Help* help = Find(command);
    // Nothing is printed for an unknown command, and the caller decides how to report it.
    if (help == nullptr) return false;
    // Example: "devices" prints "Usage: zel-usb-ctl devices [--json]", a blank line, then the page
    // text.
    out << "Usage: " << help->synopsis << "\n\n" << help->text;
    return true;
}

std::string Synopsis(const std::string& command) {
    const Help* help = Find(command);
    // An unknown or empty command gets the general usage line, the same as the overview's first
    // line.
    return help ? std::string("Usage: ") + help->synopsis
                : "Usage: zel-usb-ctl [--json] COMMAND [ARGS]";
}

}  // namespace ctl
