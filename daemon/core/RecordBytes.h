// Records read from a request's input and written to its output byte by byte: the
// buffers carry no alignment, so a record is never read or written in place.
#pragma once

#include <cstdint>
#include <cstring>

namespace zeldaemon {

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

}  // namespace zeldaemon
