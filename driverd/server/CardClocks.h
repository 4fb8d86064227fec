// The clock selectors of the cards the daemon serves: one open CardControls per card,
// watched on the daemon's loop, so that a change made by any program is seen at once and
// a write runs on the card's worker and is answered through its report.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "daemon/core/DriverBackend.h"
#include "driverd/alsa/CardControls.h"
#include "driverd/core/LiveFeed.h"

namespace driverd {

class CardClocks {
public:
    using Changed = std::function<void(int card, const ClockSelector& clock)>;
    CardClocks(zeldaemon::BackendLoop& loop, Changed changed);
    ~CardClocks();

    // Opens the card's controls and reads its selector; a positive errno when it cannot.
    int Open(int card, ClockSelector* clock);
    // Forgets the card: a write still waiting is never answered by it (its request's
    // dropped completion answers the client).
    void Close(int card);
    std::uint32_t Write(int card, unsigned index, LiveFeed::ClockReport report);

private:
    struct Card {
        std::unique_ptr<CardControls> controls;
        std::map<std::uint64_t, LiveFeed::ClockReport> reports;  // by ticket
    };
    void Dispatch(int card);

    zeldaemon::BackendLoop& m_loop;
    Changed m_changed;
    std::map<int, Card> m_cards;
};

}  // namespace driverd
