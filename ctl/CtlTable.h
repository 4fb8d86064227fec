// Text output for people: aligned columns, and a JSON document for scripts.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace ctl {

// Prints rows under a header, each column as wide as its widest cell (in characters),
// two blanks apart; the last column is not padded.
void PrintTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows);

// The document, indented by two; text that is not valid UTF-8 is shown with U+FFFD.
void PrintJson(std::ostream& out, const nlohmann::ordered_json& value);

}  // namespace ctl
