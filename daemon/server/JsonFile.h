// The file in which a driver daemon keeps its state across restarts, as a real driver
// keeps names and rankings in the system: one JSON document, written atomically.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zeldaemon {

// $XDG_DATA_HOME/<program>/state.json, or ~/.local/share/... where it is unset.
std::string DefaultStatePath(const std::string& program);

enum class LoadResult { Loaded, Missing, Corrupt };

// A missing file is a fresh driver; a file that is not JSON is Corrupt with the reason in
// `error` (and is left alone).
LoadResult LoadJsonFile(const std::string& path, nlohmann::json* json, std::string* error);

// Writes the document atomically (a temporary file in the same directory, then rename),
// mode 0600; missing directories are created with mode 0700.
bool SaveJsonFile(const std::string& path, const nlohmann::json& json, std::string* error);

// Creates `dir` and its missing parents with mode 0700.
bool MakePrivateDirs(const std::string& dir, std::string* error);

}  // namespace zeldaemon
