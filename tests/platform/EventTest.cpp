// Auto-reset events and the waits on them, with a connection's hang-up among them.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <thread>

#include "platform/Event.h"
#ifndef _WIN32
#include "support/ThreadState.h"
#endif

using platform::Event;
using platform::kInfinite;
using platform::kWaitFailed;
using platform::kWaitTimeout;
using platform::WaitForAny;

TEST(Event, IsAutoResetAndSeveralSetsReleaseOneWait) {
    Event event;
    ASSERT_TRUE(event.Valid());
    EXPECT_EQ(WaitForAny({&event}, 0), kWaitTimeout);  // created not signalled

    event.Set();
    EXPECT_EQ(WaitForAny({&event}, 0), 0);
    EXPECT_EQ(WaitForAny({&event}, 0), kWaitTimeout);  // the wait consumed the signal

    event.Set();
    event.Set();
    event.Set();
    EXPECT_EQ(WaitForAny({&event}, 0), 0);
    EXPECT_EQ(WaitForAny({&event}, 0), kWaitTimeout);
}

TEST(Event, ResetClearsAPendingSignal) {
    Event event;
    event.Set();
    event.Set();
    event.Reset();
    EXPECT_EQ(WaitForAny({&event}, 0), kWaitTimeout);
    event.Reset();  // on a clear event: nothing happens
    event.Set();
    EXPECT_EQ(WaitForAny({&event}, 0), 0);
}

TEST(WaitForAny, FirstSignalledInListOrderWinsAndOnlyItsSignalIsTaken) {
    Event stop, driver, other;
    driver.Set();
    stop.Set();
    EXPECT_EQ(WaitForAny({&stop, &driver, &other}, 0), 0);
    EXPECT_EQ(WaitForAny({&stop, &driver, &other}, 0), 1);  // driver's signal was kept
    EXPECT_EQ(WaitForAny({&stop, &driver, &other}, 0), kWaitTimeout);
    other.Set();
    EXPECT_EQ(WaitForAny({&stop, &driver, &other}, kInfinite), 2);
}

TEST(WaitForAny, TimesOutNoEarlierThanAsked) {
    Event event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForAny({&event}, 60), kWaitTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

TEST(WaitForAny, WakesWhenAnotherThreadSets) {
    Event stop, work;
    std::thread setter([&] {
        // Time passing is the point: the waiter is most likely blocked by then. The result
        // is the same if it is not, so no state of the waiter needs checking.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        work.Set();
    });
    EXPECT_EQ(WaitForAny({&stop, &work}, kInfinite), 1);
    setter.join();
}

#ifndef _WIN32
// A signal that interrupts the wait (no SA_RESTART) neither ends it nor fails it.
TEST(WaitForAny, ASignalDoesNotCutTheWaitShort) {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    struct sigaction previous {};
    sigaction(SIGUSR1, &action, &previous);
    Event event;
    const pthread_t waiter = pthread_self();
    const pid_t waiterId = zeltest::CurrentThreadId();
    std::thread other([&] {
        // The signal lands while the waiter is blocked, and the event is set once it
        // blocks again.
        zeltest::WaitUntilThreadSleeps(waiterId);
        pthread_kill(waiter, SIGUSR1);
        zeltest::WaitUntilThreadSleeps(waiterId);
        event.Set();
    });
    EXPECT_EQ(WaitForAny({&event}, 5000), 0);
    other.join();
    sigaction(SIGUSR1, &previous, nullptr);
}
#endif

TEST(WaitForAny, FailsOnAnEmptyListOrAMissingEvent) {
    Event event;
    EXPECT_EQ(WaitForAny({}, 0), kWaitFailed);
    EXPECT_EQ(WaitForAny({&event, nullptr}, 0), kWaitFailed);
}

#ifndef _WIN32
// Data waiting on a connection (an answer another thread is about to read) must not wake
// the wait; only the connection's end does.
TEST(WaitForAnyOrHangUp, IgnoresDataAndWakesOnTheHangUp) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    platform::Event stop;
    ASSERT_EQ(write(pair[1], "answer", 6), 6);
    EXPECT_EQ(platform::WaitForAnyOrHangUp({&stop}, {pair[0]}, 50), platform::kWaitTimeout);
    stop.Set();
    EXPECT_EQ(platform::WaitForAnyOrHangUp({&stop}, {pair[0]}, platform::kInfinite), 0);
    close(pair[1]);
    EXPECT_EQ(platform::WaitForAnyOrHangUp({&stop}, {-1, pair[0]}, platform::kInfinite), 2);
    close(pair[0]);
}
#endif
