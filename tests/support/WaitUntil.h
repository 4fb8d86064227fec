// Waiting on a condition instead of sleeping a fixed time: the test goes on as soon as
// the condition holds, and a slow, shared machine gets a generous deadline.
#pragma once

#include <chrono>
#include <functional>

namespace zeltest {

// Long enough for a loaded machine running sanitizers; a test that passes waits far less.
inline constexpr std::chrono::milliseconds kWaitDeadline{10000};

// Checks `done` every `interval` until it holds or `deadline` has passed; returns its
// last value. A condition that is costly to check (a shell command) takes a longer
// interval.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds deadline = kWaitDeadline,
               std::chrono::milliseconds interval = std::chrono::milliseconds(2));

}  // namespace zeltest
