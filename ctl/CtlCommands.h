// The subcommands. Each takes the words after its name, writes its result to the
// context's streams and returns the exit code, or throws CtlError.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Ctl.h"
#include "CtlDriver.h"

namespace ctl {

struct Context {
    Context(std::ostream& output, std::ostream& errors, const Options& runOptions)
        : out(output), err(errors), options(runOptions) {}

    std::ostream& out;
    std::ostream& err;
    const Options& options;
    bool json = false;  // --json given before the command
    CDrv drv;

    // Opens the driver on first use; CtlError kExitNoDriver when there is none.
    CDrv& Driver() {
        if (!drv.IsOpen()) OpenDriver(drv);
        return drv;
    }
    // A note on standard error that does not fail the command.
    void Note(const std::string& text) { err << "zel-usb-ctl: " << text << '\n'; }
};

using Words = std::vector<std::string>;

int CmdStatus(Context& context, const Words& words);
int CmdDevices(Context& context, const Words& words);
int CmdChannels(Context& context, const Words& words);
int CmdGet(Context& context, const Words& words);
int CmdSet(Context& context, const Words& words);
int CmdWatch(Context& context, const Words& words);

// Texts for people, shared by status and get.
std::string DepthHuman(const json& depth);
std::string RateHuman(const json& rate);

// The device that `text` names among `rows`: its position in the list, or its serial
// number. Usage error of `command` when none matches.
const DeviceRow& FindDevice(const std::vector<DeviceRow>& rows, const std::string& text,
                            const std::string& command);

}  // namespace ctl
