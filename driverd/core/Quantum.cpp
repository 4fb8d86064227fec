// The forced-quantum rule of the PipeWire server versions the daemon meets.
#include "driverd/core/Quantum.h"

#include <algorithm>
#include <cstdio>

namespace driverd {

bool RoundsForcedQuantum(const std::string& version) {
    unsigned major = 0, minor = 0, micro = 0;
    if (std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &micro) != 3) return false;
    // Any major below 1 rounds and any above 1 does not; within 1.x only 1.0.0 through 1.0.4
    // round.
    if (major != 1) return major < 1;
    return minor == 0 && micro < 5;
}

Quantum QuantumFor(std::uint32_t us, std::uint32_t rate, const QuantumServer& server) {
    Quantum q;
    if (rate == 0) return q;
    q.asked = static_cast<std::uint32_t>(std::uint64_t{us} * rate / 1000000);
    // Both bounds are raised so the lower never exceeds the upper, and a zero floor still yields
    // at least one frame.
    std::uint32_t frames = std::clamp(q.asked, std::max<std::uint32_t>(server.floor, 1),
                                      std::max(server.limit, server.floor));
    if (server.powerOfTwo && RoundsForcedQuantum(server.version)) {
        std::uint32_t power = 1;
        while (power * 2 <= frames) power *= 2;
        // Largest power of two not above the clamped size, e.g. 240 frames becomes 128.
        frames = std::max(power, server.floor);
    }
    q.frames = frames;
    // Rounded up: 128 frames at 48000 Hz is 2666.67 µs, reported as 2667.
    q.effectiveUs = static_cast<std::uint32_t>((std::uint64_t{frames} * 1000000 + rate - 1) / rate);
    return q;
}

}  // namespace driverd
