// A device I/O backend for fuzzing the panel's model: it links in place of the POSIX
// one and answers every request from the bytes it is given, as a driver could.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzio {

// Each request takes from `data`: a status byte (below 0xF0: success; else one of a few
// failures), a 16-bit little-endian length, then up to that many bytes of output, cut to
// the request's outSize; bytes it does not return are left as they were. Requests fail
// once the data is used up; a time-out or a hang-up breaks the connection, as on the
// socket, so that every later request fails at once. When `goodVersion` is set, the
// version request is answered with interface 2.0 without taking any data, so that Open
// succeeds.
void SetReplies(const std::uint8_t* data, std::size_t size, bool goodVersion);

}  // namespace fuzzio
