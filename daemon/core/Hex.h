// Bytes as hex text, as the state file and the `answer` command write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeldaemon {

std::string ToHex(const std::uint8_t* bytes, std::size_t size);
// Accepts upper and lower case, ignores blanks; false on odd length or other characters.
bool FromHex(const std::string& text, std::vector<std::uint8_t>* bytes);

}  // namespace zeldaemon
