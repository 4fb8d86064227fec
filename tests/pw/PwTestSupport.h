// A PwSession on the test's own loop: events written down as text, and a pump that
// dispatches until a condition holds (or the generous deadline passes).
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "driverd/pw/PwSession.h"
#include "support/WaitUntil.h"

namespace zeltest {

struct SessionLog : driverd::PwSession::Events {
    std::vector<std::string> events;
    void CardAppeared(int card) override { events.push_back("appeared " + std::to_string(card)); }
    void CardGone(int card) override { events.push_back("gone " + std::to_string(card)); }
    void Connected(bool again) override { events.push_back(again ? "reconnected" : "connected"); }
    void Disconnected() override { events.push_back("disconnected"); }
    bool Has(const std::string& event) const {
        for (const std::string& e : events)
            if (e == event) return true;
        return false;
    }
};

// Dispatches the session whenever its descriptor is readable until `done` holds.
inline bool Pump(driverd::PwSession& session, const std::function<bool()>& done,
                 std::chrono::milliseconds deadline = kWaitDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pollfd fd{session.Fd(), POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0) session.Dispatch();
    }
    return true;
}

// Waits for a round trip, so everything the server sent before has been handled.
inline bool RoundTrip(driverd::PwSession& session) {
    bool done = false;
    if (!session.Sync([&](int) { done = true; })) return false;
    return Pump(session, [&] { return done; });
}

}  // namespace zeltest
