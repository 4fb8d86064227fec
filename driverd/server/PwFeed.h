// The live feed from PipeWire and the kernel's files: cards from the PipeWire session,
// each identified through sysfs and described by its stream0 and clock selector, and the
// graph's rate, quantum and drop-outs, all on the daemon's own loop.
#pragma once

#include <memory>
#include <string>

#include "driverd/core/LiveFeed.h"

namespace driverd {

struct FeedRoots {
    std::string procfs = "/proc";
    std::string sysfs = "/sys";
};

std::unique_ptr<LiveFeed> MakePwFeed(FeedRoots roots);

}  // namespace driverd
