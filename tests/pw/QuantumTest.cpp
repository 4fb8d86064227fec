// Buffer depths in microseconds to PipeWire quanta, on old and new servers.
#include <gtest/gtest.h>

#include "driverd/core/Quantum.h"

namespace {

struct Case {
    std::uint32_t us, rate;
    const char* version;
    bool powerOfTwo;
    std::uint32_t asked, frames, effectiveUs;
};

TEST(Quantum, DepthBecomesTheQuantumThatRuns) {
    const Case cases[] = {
        // Old servers floor a forced quantum to a power of two.
        {5000, 48000, "0.3.65", true, 240, 128, 2667},
        {10000, 48000, "0.3.65", true, 480, 256, 5334},
        {5333, 48000, "0.3.65", true, 255, 128, 2667},
        {5334, 48000, "0.3.65", true, 256, 256, 5334},
        {1000, 44100, "1.0.4", true, 44, 32, 726},
        // ... unless the rule is switched off, and never from 1.0.5 on.
        {5000, 48000, "0.3.65", false, 240, 240, 5000},
        {5000, 48000, "1.0.5", true, 240, 240, 5000},
        {5000, 48000, "1.2.7", true, 240, 240, 5000},
        {3000, 44100, "1.0.5", true, 132, 132, 2994},
        // The server's floor and limit bound it; the panel's count stays the asked one.
        {10, 48000, "1.0.5", true, 0, 1, 21},
        {80000, 192000, "1.0.5", true, 15360, 8192, 42667},
        {80000, 192000, "0.3.65", true, 15360, 8192, 42667},
        // An unreadable version counts as new; no rate gives nothing.
        {5000, 48000, "garbage", true, 240, 240, 5000},
        {5000, 0, "0.3.65", true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        driverd::QuantumServer server;
        server.version = c.version;
        server.powerOfTwo = c.powerOfTwo;
        const driverd::Quantum q = driverd::QuantumFor(c.us, c.rate, server);
        SCOPED_TRACE(std::to_string(c.us) + " us @ " + std::to_string(c.rate) + " on " + c.version);
        EXPECT_EQ(q.asked, c.asked);
        EXPECT_EQ(q.frames, c.frames);
        EXPECT_EQ(q.effectiveUs, c.effectiveUs);
    }
}

TEST(Quantum, VersionsBeforeOnePointZeroPointFiveRound) {
    for (const char* version : {"0.3.65", "0.3.85", "1.0.0", "1.0.4"})
        EXPECT_TRUE(driverd::RoundsForcedQuantum(version)) << version;
    for (const char* version : {"1.0.5", "1.1.0", "1.2.7", "2.0.0", "", "x.y"})
        EXPECT_FALSE(driverd::RoundsForcedQuantum(version)) << version;
}

}  // namespace
