// What every request handler uses: records read from the input and written to the
// output byte by byte (the buffers carry no alignment), and the outcomes.
#pragma once

#include <cstdint>

#include "daemon/core/RecordBytes.h"
#include "simdriver/core/RequestHandlers.h"

namespace simdriver::handlers {

using zeldaemon::Read;
using zeldaemon::Write;

constexpr RequestOutcome Ok(std::int32_t event = 0) { return {0, event}; }
constexpr RequestOutcome Fail(std::uint32_t status) { return {status, 0}; }
constexpr RequestOutcome Refuse(int error) { return {static_cast<std::uint32_t>(error), 0}; }

}  // namespace simdriver::handlers
