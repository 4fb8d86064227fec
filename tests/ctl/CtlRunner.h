// Runs zel-usb-ctl's commands in-process and keeps what they printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "ctl/Ctl.h"

namespace ctltest {

struct CtlResult {
    int exitCode;
    std::string out;
    std::string err;
};

inline CtlResult RunCtl(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = ctl::Run(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace ctltest
