// The clock selector's write path in zel-usb-driverd's ALSA side, against the fixture's
// fake card loaded into this process: a write answered when the card takes it, the
// answer to a write the card delays by 2 s (ETIMEDOUT at the deadline, held to 450 ms so
// the panel's 500 ms limit is kept), and an outside change reaching the event descriptor.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "driverd/alsa/CardControls.h"
#include "support/pipewire/PipeWireFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using driverd::CardControls;

zeltest::PipeWireFixture* g_card;
std::unique_ptr<CardControls> g_controls;

// Dispatches until `done` says so for an activity; false after 10 s.
bool PumpUntil(const std::function<bool(const CardControls::Activity&)>& done) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        pollfd fd{g_controls->Fd(), POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0 && done(g_controls->Dispatch())) return true;
    }
    return false;
}

bool Has(const CardControls::Activity& activity, std::uint64_t ticket,
         CardControls::WriteKind kind) {
    for (const auto& write : activity.writes)
        if (write.ticket == ticket && write.kind == kind) return true;
    return false;
}

void SetDelay(unsigned ms) {
    g_card->ChangeClock(7, [&](zelfake::ClockState& state) { state.delayMs = ms; });
}

void WriteTaken(benchmark::State& state) {
    SetDelay(0);
    unsigned index = 0;
    for (auto _ : state) {
        index = 1 - index;
        const auto begin = Clock::now();
        std::uint64_t ticket = 0;
        if (g_controls->StartWrite(index, &ticket) != 0 || !PumpUntil([&](const auto& a) {
                return Has(a, ticket, CardControls::WriteKind::Done);
            })) {
            state.SkipWithError("the write was not answered");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
}

void WriteDelayedTwoSeconds(benchmark::State& state) {
    SetDelay(2000);
    unsigned index = 0;
    for (auto _ : state) {
        index = 1 - index;
        const auto begin = Clock::now();
        std::uint64_t ticket = 0;
        if (g_controls->StartWrite(index, &ticket) != 0 || !PumpUntil([&](const auto& a) {
                return Has(a, ticket, CardControls::WriteKind::TimedOut);
            })) {
            state.SkipWithError("the write did not time out");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        state.PauseTiming();
        PumpUntil([&](const auto& a) { return Has(a, ticket, CardControls::WriteKind::Landed); });
        state.ResumeTiming();
    }
    SetDelay(0);
}

void OutsideChangeToEvent(benchmark::State& state) {
    unsigned index = g_card->Clock(7).current;  // each change must differ from the last
    for (auto _ : state) {
        index = 1 - index;
        const auto begin = Clock::now();
        g_card->ChangeClock(7, [&](zelfake::ClockState& s) { s.current = index; });
        if (!PumpUntil([](const auto& a) { return a.selectorChanged; })) {
            state.SkipWithError("no event");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
}

}  // namespace

int main(int argc, char** argv) {
    zeltest::PipeWireFixture card;  // the plugins only; no stack is started
    card.Plug(zeltest::FakeUsbCard{});
    card.UseInThisProcess();
    int error = 0;
    std::string message;
    g_controls = CardControls::Open(7, &error, &message);
    if (!g_controls) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    g_card = &card;
    benchmark::RegisterBenchmark("SelectorWrite/taken", WriteTaken)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(50);
    benchmark::RegisterBenchmark("SelectorWrite/delayed2s_answer", WriteDelayedTwoSeconds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("SelectorEvent/outside_change", OutsideChangeToEvent)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(50);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_controls.reset();
    return 0;
}
