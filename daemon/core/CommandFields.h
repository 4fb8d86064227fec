// Reading the fields of a JSON control command, with errors that name the field.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace zeldaemon {

// A refused command; its text is the answer's "error".
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws CommandError when the field is absent or of the wrong JSON type. The `if constexpr`
// branches are chosen at compile time from T, so only one type check exists per instantiation.
template <typename T>
T Field(const nlohmann::json& command, const char* name) {
    if (!command.contains(name)) throw CommandError(std::string("missing \"") + name + "\"");
    const nlohmann::json& value = command.at(name);
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) throw CommandError(std::string("\"") + name + "\" must be text");
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            throw CommandError(std::string("\"") + name + "\" must be true or false");
        return value.get<bool>();
    } else {
        if (!value.is_number_integer())
            throw CommandError(std::string("\"") + name + "\" must be an integer");
        // The value is read as a signed 64-bit integer and range-checked before narrowing. For T =
        // std::uint32_t, -1 or 5000000000 gives "out of range" instead of wrapping.
        auto number = value.get<std::int64_t>();
        if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            number > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
            throw CommandError(std::string("\"") + name + "\" is out of range");
        return static_cast<T>(number);
    }
}

template <typename T>
T Field(const nlohmann::json& command, const char* name, T fallback) {
    // The fallback applies only when the field is absent; a present field of the wrong type still
    // throws.
    return command.contains(name) ? Field<T>(command, name) : fallback;
}

}  // namespace zeldaemon
