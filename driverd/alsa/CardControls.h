// A USB card's clock selector through its ALSA control device (`hw:N`): the ENUMERATED
// mixer element whose name ends in "Clock Source" (its items are the sources) and the
// boolean "<source> Validity" elements. Reads are immediate; writes run on a worker
// thread of the card, because a control transfer to a sick device can take seconds, and
// are read back: a write the device did not take is an error, never a success.
//
// Everything the daemon's loop waits for comes through one descriptor, Fd() (readable,
// level-triggered): control events from any program, finished writes, write deadlines.
// When it is readable the loop calls Dispatch(), which never blocks:
//
//   int error = 0;
//   auto controls = driverd::CardControls::Open(7, &error);  // error: ENODEV, EACCES ...
//   loop.Watch(controls->Fd(), [&] {
//       driverd::CardControls::Activity a = controls->Dispatch();
//       if (a.selectorChanged) NotifyClockChanged();           // re-Read() and notify
//       for (auto& w : a.writes) switch (w.kind) {
//           case Done:     Answer(w.ticket, w.status); break;   // in time
//           case TimedOut: Answer(w.ticket, ETIMEDOUT); break;  // the write goes on
//           case Landed:   NotifyClockChanged(); break;         // it ended after all
//       }
//       if (a.lost) DropCard();                                  // unplugged
//   });
//   std::uint64_t ticket;
//   std::uint32_t status = controls->StartWrite(index, &ticket);  // 0: wait for Dispatch
//
// Statuses are the driver's: 0, ZIVU_STATUS_STREAMING when the device refuses the change
// while it streams (EBUSY), EIO when the read-back differs, ENODEV when the card went,
// EINVAL for an index that is not a source, ETIMEDOUT at the deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _snd_ctl snd_ctl_t;

namespace driverd {

struct ClockSource {
    std::string name;
    bool valid = true;  // from "<name> Validity"; true when the card has no such element
};

struct ClockSelector {
    bool present = false;  // false: the card has no selector, and one source "Internal"
    std::string element;   // the selector's element name
    std::vector<ClockSource> sources;
    unsigned current = 0;  // index into sources
};

class CardControls {
public:
    // A write that has not ended by then is answered ETIMEDOUT, inside the panel's 500 ms.
    static constexpr std::chrono::milliseconds kWriteBudget{400};

    enum class WriteKind { Done, TimedOut, Landed };
    struct WriteEvent {
        std::uint64_t ticket = 0;
        WriteKind kind = WriteKind::Done;
        std::uint32_t status = 0;  // Done, Landed: the write's outcome; TimedOut: ETIMEDOUT
    };
    struct Activity {
        bool selectorChanged = false;  // the selector or a validity changed (anyone's doing)
        bool lost = false;             // the control device is gone (card unplugged)
        std::vector<WriteEvent> writes;
    };

    // Opens `hw:<card>` (twice: events here, writes on the worker) and finds the selector.
    // Nothing, with a positive errno in `error` and a reason in `message`, when it fails.
    static std::unique_ptr<CardControls> Open(int card, int* error, std::string* message = nullptr,
                                              std::chrono::milliseconds budget = kWriteBudget);
    ~CardControls();  // never waits: a write in progress ends on its own, unobserved
    CardControls(const CardControls&) = delete;
    CardControls& operator=(const CardControls&) = delete;

    int Card() const { return m_card; }
    int Fd() const { return m_epoll; }

    // The selector as the card has it now; a positive errno when it cannot be read.
    int Read(ClockSelector* selector);
    // Queues writing source `index`; 0 and a ticket when queued, EINVAL when `index` is
    // not a source, ENODEV when the card went. The answer comes from Dispatch().
    std::uint32_t StartWrite(unsigned index, std::uint64_t* ticket);
    Activity Dispatch();

private:
    struct Job {
        std::uint64_t ticket = 0;
        unsigned index = 0;
        std::chrono::steady_clock::time_point deadline;
        bool timedOut = false;
        bool finished = false;
        std::uint32_t status = 0;
    };

    // What the worker shares with this object; it outlives it while a write is stuck.
    struct Worker;

    CardControls(int card, std::chrono::milliseconds budget);
    int Init(std::string* message);
    int FindSelector(snd_ctl_t* ctl, ClockSelector* selector);
    static void Work(const std::shared_ptr<Worker>& worker);
    bool DrainEvents();
    void ArmDeadline();

    const int m_card;
    const std::chrono::milliseconds m_budget;
    snd_ctl_t* m_events = nullptr;  // this thread: events and reads
    int m_epoll = -1, m_timer = -1;
    ClockSelector m_layout;           // element names, found once at Open
    std::vector<bool> m_hasValidity;  // per source: the card has its Validity element
    bool m_lost = false;
    std::uint64_t m_nextTicket = 1;
    std::vector<Job> m_pending;  // this thread: queued or running, in order

    std::shared_ptr<Worker> m_worker;
};

}  // namespace driverd
