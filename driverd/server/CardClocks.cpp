// CardClocks: each card's CardControls on the daemon's loop, and the writes' reports.
#include "driverd/server/CardClocks.h"

#include <sys/epoll.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace driverd {

CardClocks::CardClocks(zeldaemon::BackendLoop& loop, Changed changed)
    : m_loop(loop), m_changed(std::move(changed)) {}

CardClocks::~CardClocks() {
    for (const auto& [card, entry] : m_cards) m_loop.Unwatch(entry.controls->Fd());
}

// Closing first drops any earlier watch for the card. Errors from CardControls::Open or Read are
// returned unchanged. The card is listed only after the watch succeeds; otherwise EIO is returned
// and the controls are freed on return.
int CardClocks::Open(int card, ClockSelector* clock) {
    Close(card);
    int error = 0;
    std::unique_ptr<CardControls> controls = CardControls::Open(card, &error);
    if (!controls) return error;
    error = controls->Read(clock);
    if (error != 0) return error;
    if (!m_loop.Watch(controls->Fd(), EPOLLIN, [this, card](std::uint32_t) { Dispatch(card); }))
        return EIO;
    m_cards[card].controls = std::move(controls);
    return 0;
}

void CardClocks::Close(int card) {
    auto found = m_cards.find(card);
    if (found == m_cards.end()) return;
    m_loop.Unwatch(found->second.controls->Fd());
    m_cards.erase(found);
}

// ENODEV for a card not open. The report is kept under its ticket only when StartWrite returns 0,
// to be answered from Dispatch.
std::uint32_t CardClocks::Write(int card, unsigned index, LiveFeed::ClockReport report) {
    auto found = m_cards.find(card);
    if (found == m_cards.end()) return ENODEV;
    std::uint64_t ticket = 0;
    const std::uint32_t status = found->second.controls->StartWrite(index, &ticket);
    if (status == 0) found->second.reports[ticket] = std::move(report);
    return status;
}

void CardClocks::Dispatch(int card) {
    auto found = m_cards.find(card);
    if (found == m_cards.end()) return;
    Card& entry = found->second;
    const CardControls::Activity activity = entry.controls->Dispatch();
    // The answers are given last: what they set off must not meet this card half done.
    std::vector<std::pair<LiveFeed::ClockReport, CardControls::WriteEvent>> answers;
    // Events whose ticket has no report are skipped. After a TimedOut event the report stays
    // stored, so a later event for the same ticket calls it again.
    for (const CardControls::WriteEvent& write : activity.writes) {
        auto report = entry.reports.find(write.ticket);
        if (report == entry.reports.end()) continue;
        answers.emplace_back(report->second, write);
        if (write.kind != CardControls::WriteKind::TimedOut) entry.reports.erase(report);
    }
    // Close erases `entry`, but `answers` holds copies of the reports, so they remain callable
    // below.
    if (activity.lost) {
        // The card went: its descriptor would stay readable. Its nodes going tell the rest.
        Close(card);
    } else if (activity.selectorChanged) {
        ClockSelector clock;
        if (entry.controls->Read(&clock) == 0) m_changed(card, clock);
    }
    for (auto& [report, write] : answers) report(write.kind, write.status);
}

}  // namespace driverd
