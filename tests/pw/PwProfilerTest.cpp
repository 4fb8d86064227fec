// Drop-outs and the running quantum from the profiler: bound only when asked, totals
// kept across the card's node re-creation, and the forced quantum the server really runs.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "driverd/pw/PwProfiler.h"
#include "driverd/pw/PwSettings.h"
#include "driverd/core/Quantum.h"
#include "pw/PwTestSupport.h"
#include "support/pipewire/PipeWireTest.h"

namespace {

using zeltest::Pump;

class PwProfilerTest : public zeltest::PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        stack->UseInThisProcess();
        session = std::make_unique<driverd::PwSession>(log);
        ASSERT_TRUE(Pump(*session, [&] { return log.Has("connected"); })) << stack->Logs();
    }
    void TearDown() override {
        session.reset();
        PipeWireTest::TearDown();
    }
    // The card's capture node runs dry while the server is stopped longer than its
    // buffer lasts.
    void Stall() {
        ASSERT_EQ(::kill(stack->PipeWirePid(), SIGSTOP), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ASSERT_EQ(::kill(stack->PipeWirePid(), SIGCONT), 0);
    }

    zeltest::SessionLog log;
    std::unique_ptr<driverd::PwSession> session;
};

TEST_F(PwProfilerTest, CountsDropOutsAcrossTheCardsNodeRecreation) {
    driverd::PwProfiler profiler(*session, std::chrono::milliseconds(50));
    EXPECT_FALSE(profiler.Bound()) << "bound only when first asked";
    stack->StartStreaming(7);
    EXPECT_EQ(profiler.Xruns(7), 0u);
    EXPECT_TRUE(profiler.Bound());
    Stall();
    std::uint64_t first = 0;
    ASSERT_TRUE(Pump(*session, [&] { return (first = profiler.Xruns(7)) > 0; })) << stack->Logs();

    // A replug re-creates the nodes, whose own counts start again at 0.
    stack->Unplug(7);
    stack->Plug(zeltest::FakeUsbCard{});
    ASSERT_TRUE(Pump(*session, [&] { return session->Nodes(7).size() == 2; }));
    EXPECT_EQ(profiler.Xruns(7), first);
    stack->StartStreaming(7);
    Stall();
    ASSERT_TRUE(Pump(*session, [&] { return profiler.Xruns(7) > first; })) << stack->Logs();

    // Idle, it lets go of the profiler (which reports every cycle).
    ASSERT_TRUE(Pump(*session, [&] { return !profiler.Bound(); }));
    EXPECT_GT(profiler.Xruns(7), first) << "totals kept while unbound";
}

TEST_F(PwProfilerTest, ForcedQuantumRunsAsTheQuantumRuleSays) {
    driverd::PwProfiler profiler(*session);
    driverd::PwSettings settings(*session, nullptr);
    ASSERT_TRUE(Pump(*session, [&] { return settings.Available(); }));
    stack->StartStreaming(7);
    profiler.Xruns(7);
    ASSERT_TRUE(Pump(*session, [&] { return profiler.Quantum(7) != 0; }));
    const std::uint32_t before = profiler.Quantum(7);

    driverd::QuantumServer server;
    server.version = session->ServerVersion();
    server.powerOfTwo = session->CoreProperty("clock.power-of-two-quantum").value_or("") == "true";
    for (std::uint32_t us : {5000u, 10000u}) {
        const driverd::Quantum expected = driverd::QuantumFor(us, 48000, server);
        ASSERT_NE(expected.frames, before);
        int result = 1;
        settings.Write("clock.force-quantum", std::to_string(expected.asked),
                       [&](int error) { result = error; });
        ASSERT_TRUE(Pump(*session, [&] { return result == 0; }));
        EXPECT_TRUE(Pump(*session, [&] { return profiler.Quantum(7) == expected.frames; }))
            << us << " us: asked " << expected.asked << ", running " << profiler.Quantum(7)
            << " on " << server.version;
    }
}

}  // namespace
