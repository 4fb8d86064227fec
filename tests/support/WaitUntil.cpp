/*
 * Polls a condition at a fixed interval until it holds or the deadline passes.
 */
#include "support/WaitUntil.h"

#include <thread>

namespace zeltest {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline,
               std::chrono::milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (done()) return true;
        // One more check after the deadline, so a condition met during the final sleep still
        // counts.
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace zeltest
