// The clock selector through alsa-lib, against the fixture's control plugin serving
// `hw:7` inside the test: reading, events from other programs, writes and their outcomes
// (busy, not taken, gone, slow past the deadline), and an unplugged card.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <iostream>
#include <memory>

#include "driverd/alsa/CardControls.h"
#include "support/WaitUntil.h"
#include "support/pipewire/PipeWireFixture.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using driverd::CardControls;
using Kind = CardControls::WriteKind;
// Sixty seconds; only the timeout test sees a deadline pass, and it reopens with the default
// deadline instead.
constexpr std::chrono::milliseconds kNoDeadline{60000};

// Each test starts with fake card 7 plugged and its controls open in this process; PumpUntil folds
// whatever Dispatch reports into the fields below, and the tests then query them.
class CardControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        card.Plug(zeltest::FakeUsbCard{});  // no stack: the plugins only
        card.UseInThisProcess();
        int error = 0;
        std::string message;
        // A deadline no loaded machine reaches, but where the deadline is the point.
        controls = CardControls::Open(7, &error, &message, kNoDeadline);
        ASSERT_TRUE(controls) << message;
    }

    // Dispatches whatever the descriptor signals until `done` holds for what came so far.
    bool PumpUntil(const std::function<bool()>& done) {
        // Each poll waits at most 20 ms, so `done` is checked again even when nothing arrives;
        // WaitUntil decides how long to keep trying.
        return zeltest::WaitUntil([&] {
            pollfd fd{controls->Fd(), POLLIN, 0};
            if (::poll(&fd, 1, 20) > 0) {
                CardControls::Activity activity = controls->Dispatch();
                // The flags are sticky: once any Dispatch reports a change or a loss it stays set
                // until a test clears it, since a later Dispatch may report neither.
                changed = changed || activity.selectorChanged;
                lost = lost || activity.lost;
                // Writes pile up across calls, so a ticket's Done, TimedOut and Landed events can
                // all be looked up afterwards.
                for (const auto& write : activity.writes) writes.push_back(write);
            }
            return done();
        });
    }
    bool HasWrite(std::uint64_t ticket, Kind kind) const {
        for (const auto& write : writes)
            if (write.ticket == ticket && write.kind == kind) return true;
        return false;
    }
    // The status comes from the ticket's first event that is not TimedOut, that is Done or Landed;
    // 0xFFFFFFFF stands for no such event yet.
    std::uint32_t StatusOf(std::uint64_t ticket) const {
        for (const auto& write : writes)
            if (write.ticket == ticket && write.kind != Kind::TimedOut) return write.status;
        return 0xFFFFFFFFu;
    }

    zeltest::PipeWireFixture card;
    std::unique_ptr<CardControls> controls;
    std::vector<CardControls::WriteEvent> writes;
    bool changed = false;
    bool lost = false;
};

// The fixture's default card offers three sources, the third marked invalid and the first current.
TEST_F(CardControlsTest, ReadsTheSelectorWithItsValidity) {
    driverd::ClockSelector selector;
    ASSERT_EQ(controls->Read(&selector), 0);
    EXPECT_TRUE(selector.present);
    EXPECT_EQ(selector.element, "Zel Clock Source");
    ASSERT_EQ(selector.sources.size(), 3u);
    EXPECT_EQ(selector.sources[1].name, "S/PDIF");
    EXPECT_TRUE(selector.sources[1].valid);
    EXPECT_FALSE(selector.sources[2].valid);
    EXPECT_EQ(selector.current, 0u);
}

// Reopened after the fake's selector element is renamed, so Open finds no clock selector and falls
// back to a single Internal source; only index 0 is writable, and its write still ends in Done
// with status 0.
TEST_F(CardControlsTest, ACardWithoutSelectorHasOneInternalSource) {
    controls.reset();
    card.ChangeClock(7, [](zelfake::ClockState& state) { state.selector = "PCM Playback Mode"; });
    int error = 0;
    controls = CardControls::Open(7, &error, nullptr, kNoDeadline);
    ASSERT_TRUE(controls);
    driverd::ClockSelector selector;
    ASSERT_EQ(controls->Read(&selector), 0);
    EXPECT_FALSE(selector.present);
    ASSERT_EQ(selector.sources.size(), 1u);
    EXPECT_EQ(selector.sources[0].name, "Internal");
    std::uint64_t ticket = 0;
    // Index 1 is past the single source, so StartWrite refuses it at once with EINVAL rather than
    // issuing a ticket.
    EXPECT_EQ(controls->StartWrite(1, &ticket), static_cast<std::uint32_t>(EINVAL));
    ASSERT_EQ(controls->StartWrite(0, &ticket), 0u);
    EXPECT_TRUE(PumpUntil([&] { return HasWrite(ticket, Kind::Done); }));
    EXPECT_EQ(StatusOf(ticket), 0u);
}

TEST_F(CardControlsTest, ReportsChangesOtherProgramsMake) {
    card.ChangeClock(7, [](zelfake::ClockState& state) { state.current = 1; });
    EXPECT_TRUE(PumpUntil([&] { return changed; }));
    // Cleared so the second wait can pass only on a new event, here a change of validity rather
    // than of the current source.
    changed = false;
    card.ChangeClock(7, [](zelfake::ClockState& state) { state.valid[2] = true; });
    EXPECT_TRUE(PumpUntil([&] { return changed; }));
    driverd::ClockSelector selector;
    ASSERT_EQ(controls->Read(&selector), 0);
    EXPECT_EQ(selector.current, 1u);
    EXPECT_TRUE(selector.sources[2].valid);
}

// Each case resets the fake card, applies its own setting, writes `index`, and expects Done with
// `status` and the card left on `currentAfter`. For example, with ignoreWrites set the card keeps
// source 0, and the write is answered with EIO.
TEST_F(CardControlsTest, AnswersEachWriteWithWhatTheCardDid) {
    struct Case {
        const char* name;
        std::function<void(zelfake::ClockState&)> card;
        unsigned index;
        std::uint32_t status;
        unsigned currentAfter;
    };
    const Case cases[] = {
        {"taken", [](zelfake::ClockState&) {}, 1, 0, 1},
        {"busy while streaming", [](zelfake::ClockState& s) { s.busy = true; }, 1,
         ZIVU_STATUS_STREAMING, 0},
        {"reported done but not taken", [](zelfake::ClockState& s) { s.ignoreWrites = true; }, 1,
         EIO, 0},
        {"to a source the card says is invalid", [](zelfake::ClockState&) {}, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card.ChangeClock(7, [&](zelfake::ClockState& state) {
            // Resetting the whole state first keeps one case's busy or ignoreWrites flag from
            // carrying into the next.
            state = zelfake::ClockState{};
            c.card(state);
        });
        std::uint64_t ticket = 0;
        ASSERT_EQ(controls->StartWrite(c.index, &ticket), 0u);
        ASSERT_TRUE(PumpUntil([&] { return HasWrite(ticket, Kind::Done); }));
        EXPECT_EQ(StatusOf(ticket), c.status);
        EXPECT_EQ(card.Clock(7).current, c.currentAfter);
    }
    std::uint64_t ticket = 0;
    // Index 3 is one past the three sources and is refused with EINVAL before any write starts.
    EXPECT_EQ(controls->StartWrite(3, &ticket), static_cast<std::uint32_t>(EINVAL));
}

// With the default deadline and a card that takes 2000 ms, TimedOut arrives first and Landed later
// with the real status; that ticket never gets a Done.
TEST_F(CardControlsTest, ASlowWriteTimesOutAtTheDeadlineAndReportsWhenItLands) {
    int error = 0;
    controls = CardControls::Open(7, &error);  // the daemon's deadline
    ASSERT_TRUE(controls);
    card.ChangeClock(7, [](zelfake::ClockState& state) { state.delayMs = 2000; });
    const auto begin = std::chrono::steady_clock::now();
    std::uint64_t ticket = 0;
    ASSERT_EQ(controls->StartWrite(1, &ticket), 0u);
    ASSERT_TRUE(PumpUntil([&] { return HasWrite(ticket, Kind::TimedOut); }));
    std::cout << "timed out after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - begin)
                     .count()
              << " ms\n";
    // Answered while the card still works on it.
    EXPECT_EQ(card.Clock(7).current, 0u);
    // Landed must not be seen yet: the timeout was reported before the card finished.
    EXPECT_FALSE(HasWrite(ticket, Kind::Landed));

    // Keeps pumping until the card finishes; StatusOf then reads Landed, because it skips
    // TimedOut.
    ASSERT_TRUE(PumpUntil([&] { return HasWrite(ticket, Kind::Landed); }));
    EXPECT_EQ(StatusOf(ticket), 0u);
    EXPECT_EQ(card.Clock(7).current, 1u);
    EXPECT_FALSE(HasWrite(ticket, Kind::Done));
}

// Destroying the controls mid-write returns before the card's 2000 ms delay is over, and the card
// still completes the write afterwards.
TEST_F(CardControlsTest, LettingGoDoesNotWaitForAWriteInProgress) {
    card.ChangeClock(7, [](zelfake::ClockState& state) { state.delayMs = 2000; });
    std::uint64_t ticket = 0;
    ASSERT_EQ(controls->StartWrite(1, &ticket), 0u);
    // Waits until the card holds the write, so the reset below really falls during it.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return card.WriteInProgress(7); }));
    controls.reset();
    EXPECT_EQ(card.Clock(7).current, 0u);  // back while the card still works on it
    EXPECT_TRUE(zeltest::WaitUntil([&] { return card.Clock(7).current == 1u; }));
}

// Unplugging card 7 during a 300 ms write must report the loss and finish the pending ticket with
// ENODEV; a later Read and a fresh Open fail with ENODEV as well.
TEST_F(CardControlsTest, AnUnpluggedCardIsLostAndItsWritesFail) {
    card.ChangeClock(7, [](zelfake::ClockState& state) { state.delayMs = 300; });
    std::uint64_t ticket = 0;
    ASSERT_EQ(controls->StartWrite(1, &ticket), 0u);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return card.WriteInProgress(7); }));
    card.Unplug(7);  // in the middle of the write
    // Both conditions are waited for, since the loss and the failed write may come in different
    // Dispatch calls.
    EXPECT_TRUE(PumpUntil([&] { return lost && HasWrite(ticket, Kind::Done); }));
    EXPECT_EQ(StatusOf(ticket), static_cast<std::uint32_t>(ENODEV));
    driverd::ClockSelector selector;
    EXPECT_EQ(controls->Read(&selector), ENODEV);

    controls.reset();
    int error = 0;
    EXPECT_FALSE(CardControls::Open(7, &error));
    EXPECT_EQ(error, ENODEV);
}

}  // namespace
