// How a buffer depth asked in microseconds becomes a PipeWire quantum, and what depth
// then really runs: servers before 1.0.5 floor a forced quantum to a power of two when
// clock.power-of-two-quantum is on, so the daemon reports the depth in effect.
//
//   driverd::Quantum q = driverd::QuantumFor(5000, 48000, server);  // 240 asked
//   q.frames == 128, q.effectiveUs == 2667 on 0.3.65 with the power-of-two rule
#pragma once

#include <cstdint>
#include <string>

namespace driverd {

struct QuantumServer {
    std::string version = "0.3.65";  // the core info's version
    bool powerOfTwo = true;          // clock.power-of-two-quantum
    std::uint32_t floor = 1;         // smallest quantum the server runs
    std::uint32_t limit = 8192;      // default.clock.quantum-limit
};

struct Quantum {
    std::uint32_t asked = 0;        // floor(us * rate / 10^6), what the panel computes
    std::uint32_t frames = 0;       // what the server runs
    std::uint32_t effectiveUs = 0;  // ceil(frames * 10^6 / rate)
};

// True for versions before 1.0.5 ("0.3.65", "1.0.4"); unparsable counts as new.
bool RoundsForcedQuantum(const std::string& version);
Quantum QuantumFor(std::uint32_t us, std::uint32_t rate, const QuantumServer& server);

}  // namespace driverd
