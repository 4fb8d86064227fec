// What every request handler uses: records read from the input and written to the
// output byte by byte (the buffers carry no alignment), and the outcomes.
#pragma once

#include <cstdint>
#include <cstring>

#include "simdriver/core/RequestHandlers.h"

namespace simdriver::handlers {

template <typename T>
inline T Read(const std::uint8_t* in) {
    T value;
    std::memcpy(&value, in, sizeof value);
    return value;
}

template <typename T>
inline void Write(std::uint8_t* out, const T& value) {
    std::memcpy(out, &value, sizeof value);
}

constexpr RequestOutcome Ok(std::int32_t event = 0) { return {0, event}; }
constexpr RequestOutcome Fail(std::uint32_t status) { return {status, 0}; }
constexpr RequestOutcome Refuse(int error) { return {static_cast<std::uint32_t>(error), 0}; }

}  // namespace simdriver::handlers
