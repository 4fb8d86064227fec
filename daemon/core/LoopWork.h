// What a backend hands to the serving thread's loop: a handler for a descriptor's events
// and work due at a time. The core defines them so that backends need no server header.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace zeldaemon {

using LoopClock = std::chrono::steady_clock;
// Called with the epoll events of the descriptor. Handlers do non-blocking I/O only.
using LoopHandler = std::function<void(std::uint32_t events)>;

// Work at a time: the loop wakes by NextDue() and calls Tick() once it has passed.
class LoopTimed {
public:
    virtual ~LoopTimed() = default;
    virtual std::optional<LoopClock::time_point> NextDue() const = 0;
    virtual void Tick(LoopClock::time_point now) = 0;
};

}  // namespace zeldaemon
