// The substitute driver's state saver: the shared saver over snapshots of the simulation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "daemon/server/StateSaver.h"
#include "simdriver/core/SimState.h"
#include "simdriver/core/StateJson.h"

namespace simdriver {

class StateSaver : public zeldaemon::StateSaver {
public:
    using SimSnapshot = std::function<std::pair<SimState, std::uint64_t>()>;

    // Adapts a SimState snapshot function to the shared saver, which takes JSON: each snapshot's
    // state goes through StateToJson while its revision passes on unchanged.
    StateSaver(std::string path, std::uint64_t saved, SimSnapshot snapshot)
        : zeldaemon::StateSaver(
              std::move(path), saved,
              [snapshot = std::move(snapshot)] {
                  // State and revision come from one snapshot call, so the pair handed on belongs
                  // together.
                  auto [state, revision] = snapshot();
                  return std::make_pair(StateToJson(state), revision);
              },
              "zel-usb-simdriver") {}
};

}  // namespace simdriver
