// The request handlers of the buffer settings and the stream statistics (see
// RequestHandlers.h for their contract).
#pragma once

#include <cstdint>

#include "simdriver/core/RequestHandlers.h"

namespace simdriver::handlers {

RequestOutcome BufferChangeStep(SimState& s, const std::uint8_t* in, std::uint8_t* out);
RequestOutcome GetStreamBuffer(SimState& s, const std::uint8_t* in, std::uint8_t* out);
RequestOutcome SetStreamBuffer(SimState& s, const std::uint8_t* in, std::uint8_t* out);
RequestOutcome GetAsioBuffer(SimState& s, const std::uint8_t* in, std::uint8_t* out);
RequestOutcome SetAsioBuffer(SimState& s, const std::uint8_t* in, std::uint8_t* out);
RequestOutcome GetWdmBuffer(SimState& s, const std::uint8_t* in, std::uint8_t* out);
RequestOutcome SetWdmBuffer(SimState& s, const std::uint8_t* in, std::uint8_t* out);
RequestOutcome GetStreamStatistics(SimState& s, const std::uint8_t* in, std::uint8_t* out);

}  // namespace simdriver::handlers
