/*
 * Converts the simulated driver's state to and from a JSON file through the shared file helpers,
 * so a load counts as Loaded only when the file reads and its document also converts to a
 * SimState.
 */
#include "simdriver/server/StateFile.h"

#include "simdriver/core/StateJson.h"

namespace simdriver {

std::string DefaultStatePath() { return zeldaemon::DefaultStatePath("zel-usb-simdriver"); }

LoadResult LoadStateFile(const std::string& path, SimState* state, std::string* error) {
    nlohmann::json json;
    const LoadResult result = zeldaemon::LoadJsonFile(path, &json, error);
    if (result != LoadResult::Loaded) return result;
    std::string reason;
    // A readable file whose JSON is not a state becomes Corrupt, with the path put before the
    // reason.
    if (!StateFromJson(json, state, &reason)) {
        if (error) *error = path + ": " + reason;
        return LoadResult::Corrupt;
    }
    return LoadResult::Loaded;
}

bool SaveStateFile(const std::string& path, const SimState& state, std::string* error) {
    return zeldaemon::SaveJsonFile(path, StateToJson(state), error);
}

}  // namespace simdriver
