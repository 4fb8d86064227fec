/*
 * Follows one ALSA card's clock-source selector: the first enumerated mixer element whose name
 * ends in "Clock Source", plus any boolean "<source> Validity" elements. Init opens two control
 * handles: a non-blocking one for reads and events, and a blocking one owned by a detached worker
 * that performs selector writes and reads each write back. m_epoll watches the worker's done
 * eventfd, the deadline timerfd and ALSA's event descriptors. On wake-up, Dispatch drains all
 * three and reports selector changes, card loss and write outcomes matched by ticket. m_pending
 * and the timer are used without a lock, so StartWrite, Read and Dispatch belong on one thread,
 * while only the Worker's fields are shared with the worker thread.
 */
#include "driverd/alsa/CardControls.h"

#include <alsa/asoundlib.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "wire/ZivuUsbRecords.h"

namespace driverd {
namespace {

constexpr const char* kSelectorSuffix = "Clock Source";
constexpr const char* kValiditySuffix = " Validity";

// The size test comes first, so the subtraction never wraps for a text shorter than the suffix.
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The driver's status for a failed control call.
std::uint32_t StatusOf(int error) {
    // ALSA errors arrive negative. -EBUSY becomes ZIVU_STATUS_STREAMING, -ENODEV and -ENXIO both
    // become ENODEV, any other negative value is negated (-EINVAL gives EINVAL), and a
    // non-negative value gives EIO.
    switch (error) {
        case -EBUSY:
            return ZIVU_STATUS_STREAMING;  // the device refuses while it streams
        case -ENODEV:
        case -ENXIO:
            return ENODEV;  // the card went
        default:
            return static_cast<std::uint32_t>(error < 0 ? -error : EIO);
    }
}

// DrainEvents uses it to mark the card as lost.
bool IsGone(int error) { return error == -ENODEV || error == -ENXIO; }

// Both fds are non-blocking, so the loop ends once read fails with EAGAIN. Emptying them keeps the
// level-triggered epoll from reporting them again.
void Drain(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

// Reads a mixer element's first value into `value` (allocated by the caller).
int ReadElement(snd_ctl_t* ctl, const std::string& name, snd_ctl_elem_value_t* value) {
    // Looks the element up by interface and name, not by numid, so the same name keeps working
    // across reads.
    snd_ctl_elem_value_set_interface(value, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_value_set_name(value, name.c_str());
    return snd_ctl_elem_read(ctl, value);
}

int ReadEnumerated(snd_ctl_t* ctl, const std::string& name, unsigned* item) {
    snd_ctl_elem_value_t* value;
    // The value lives on this function's stack, so only the extracted item leaves it.
    snd_ctl_elem_value_alloca(&value);
    const int error = ReadElement(ctl, name, value);
    if (error < 0) return error;
    *item = snd_ctl_elem_value_get_enumerated(value, 0);
    return 0;
}

int ReadBoolean(snd_ctl_t* ctl, const std::string& name, bool* on) {
    snd_ctl_elem_value_t* value;
    snd_ctl_elem_value_alloca(&value);
    const int error = ReadElement(ctl, name, value);
    if (error < 0) return error;
    *on = snd_ctl_elem_value_get_boolean(value, 0) != 0;
    return 0;
}

}  // namespace

// Shared through shared_ptr by CardControls and the detached thread; it is destroyed when the last
// of them lets go.
struct CardControls::Worker {
    std::mutex mutex;  // guards the queue, the results and stop
    std::condition_variable wake;
    std::deque<Job> queue;
    std::vector<Job> done;
    bool stop = false;
    snd_ctl_t* writer = nullptr;  // its own handle: alsa-lib handles are not shared
    int doneFd = -1;              // eventfd: results are waiting
    std::string element;

    // Closing here, not in ~CardControls, keeps the writer handle and eventfd alive while a worker
    // is still in a write.
    ~Worker() {
        if (writer) snd_ctl_close(writer);
        if (doneFd >= 0) ::close(doneFd);
    }
    // The result is pushed under the lock before the eventfd write, so the Dispatch that the write
    // wakes finds it. The eventfd only needs to be non-zero to stay readable, so one write per
    // result is enough.
    void Post(const Job& job) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done.push_back(job);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(doneFd, &one, sizeof one);
    }
    // May block as long as the device takes.
    std::uint32_t WriteAndReadBack(unsigned index) {
        snd_ctl_elem_value_t* value;
        snd_ctl_elem_value_alloca(&value);
        snd_ctl_elem_value_set_interface(value, SND_CTL_ELEM_IFACE_MIXER);
        snd_ctl_elem_value_set_name(value, element.c_str());
        snd_ctl_elem_value_set_enumerated(value, 0, index);
        int error = snd_ctl_elem_write(writer, value);
        if (error < 0) return StatusOf(error);
        // Some kernels report success for a selector the device did not switch.
        unsigned now = 0;
        if ((error = ReadEnumerated(writer, element, &now)) < 0) return StatusOf(error);
        // A write that the read-back contradicts is reported as EIO.
        return now == index ? 0 : EIO;
    }
};

CardControls::CardControls(int card, std::chrono::milliseconds budget)
    : m_card(card), m_budget(budget) {}

// On failure it returns nullptr, with a positive error and a message such as "hw:1: <reason>" for
// card 1.
std::unique_ptr<CardControls> CardControls::Open(int card, int* error, std::string* message,
                                                 std::chrono::milliseconds budget) {
    std::unique_ptr<CardControls> controls(new CardControls(card, budget));
    std::string why;
    const int failed = controls->Init(&why);
    if (failed != 0) {
        if (error) *error = failed;
        if (message) *message = "hw:" + std::to_string(card) + ": " + why;
        return nullptr;
    }
    if (error) *error = 0;
    return controls;
}

int CardControls::Init(std::string* message) {
    const std::string name = "hw:" + std::to_string(m_card);
    m_worker = std::make_shared<Worker>();
    // The event handle is non-blocking for the daemon's loop; the writer blocks, because the
    // worker is meant to wait for the device.
    int error = snd_ctl_open(&m_events, name.c_str(), SND_CTL_NONBLOCK);
    if (error >= 0) error = snd_ctl_open(&m_worker->writer, name.c_str(), 0);
    if (error < 0) {
        *message = snd_strerror(error);
        // ALSA errors are negative; callers get a positive errno.
        return -error;
    }
    if ((error = FindSelector(m_events, &m_layout)) < 0 ||
        (error = snd_ctl_subscribe_events(m_events, 1)) < 0) {
        *message = snd_strerror(error);
        return -error;
    }
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_worker->doneFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_worker->element = m_layout.element;
    m_timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_epoll < 0 || m_worker->doneFd < 0 || m_timer < 0) {
        *message = std::strerror(errno);
        return errno;
    }
    // A negative descriptor count from ALSA shrinks the list to nothing rather than being used as
    // a size.
    std::vector<pollfd> fds(static_cast<std::size_t>(snd_ctl_poll_descriptors_count(m_events)));
    const int count =
        snd_ctl_poll_descriptors(m_events, fds.data(), static_cast<unsigned>(fds.size()));
    fds.resize(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<int> watched{m_worker->doneFd, m_timer};
    for (const pollfd& fd : fds) watched.push_back(fd.fd);
    for (int fd : watched) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        // No EPOLLET: each fd stays ready until Dispatch drains it, and Dispatch drains all of
        // them whichever one fired.
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) < 0) {
            *message = std::strerror(errno);
            return errno;
        }
    }
    // Without a selector no thread is started, and StartWrite posts its result directly. The
    // lambda's copy of m_worker keeps the Worker alive after CardControls is gone.
    if (m_layout.present) std::thread([worker = m_worker] { Work(worker); }).detach();
    return 0;
}

// The worker is told to stop and left to end by itself: a write stuck in a sick device
// must not hold up the daemon's loop. It keeps what it shares until then.
CardControls::~CardControls() {
    if (m_worker) {
        {
            std::lock_guard<std::mutex> lock(m_worker->mutex);
            m_worker->stop = true;
        }
        m_worker->wake.notify_all();
    }
    // Only this object's own descriptors; the Worker closes the eventfd and the writer handle.
    for (int fd : {m_epoll, m_timer})
        if (fd >= 0) ::close(fd);
    if (m_events) snd_ctl_close(m_events);
}

// The list is read twice: the first call gives the count, then space is allocated and the second
// call fills the ids.
int CardControls::FindSelector(snd_ctl_t* ctl, ClockSelector* selector) {
    snd_ctl_elem_list_t* list;
    snd_ctl_elem_list_alloca(&list);
    int error = snd_ctl_elem_list(ctl, list);
    if (error < 0) return error;
    const unsigned count = snd_ctl_elem_list_get_count(list);
    if ((error = snd_ctl_elem_list_alloc_space(list, count)) < 0) return error;
    if ((error = snd_ctl_elem_list(ctl, list)) < 0) {
        snd_ctl_elem_list_free_space(list);
        return error;
    }
    snd_ctl_elem_info_t* info;
    snd_ctl_elem_info_alloca(&info);
    std::vector<std::string> booleans;
    ClockSelector found;
    // get_used counts the entries actually filled, which may be fewer than count.
    for (unsigned i = 0; i < snd_ctl_elem_list_get_used(list); ++i) {
        snd_ctl_elem_info_set_numid(info, snd_ctl_elem_list_get_numid(list, i));
        if (snd_ctl_elem_info(ctl, info) < 0 ||
            snd_ctl_elem_info_get_interface(info) != SND_CTL_ELEM_IFACE_MIXER)
            continue;
        const std::string name = snd_ctl_elem_info_get_name(info);
        const snd_ctl_elem_type_t type = snd_ctl_elem_info_get_type(info);
        // Booleans are gathered from every mixer element, including those listed after the
        // selector, before validity is matched.
        if (type == SND_CTL_ELEM_TYPE_BOOLEAN) booleans.push_back(name);
        // The first matching enumerated element wins; later matches are skipped.
        if (found.present || type != SND_CTL_ELEM_TYPE_ENUMERATED ||
            !EndsWith(name, kSelectorSuffix))
            continue;
        found.present = true;
        found.element = name;
        const unsigned items = snd_ctl_elem_info_get_items(info);
        for (unsigned item = 0; item < items; ++item) {
            snd_ctl_elem_info_set_item(info, item);
            // A failed item lookup stops the items, and the error is returned after the list space
            // is freed.
            if ((error = snd_ctl_elem_info(ctl, info)) < 0) break;
            found.sources.push_back({snd_ctl_elem_info_get_item_name(info), true});
        }
    }
    snd_ctl_elem_list_free_space(list);
    if (error < 0) return error;
    // Fallback: present stays false and the one source "Internal" is valid. Read then returns this
    // layout unchanged, and a write to index 0 finishes without the worker.
    if (!found.present || found.sources.empty()) {
        // Nothing to choose: the card runs on its own clock.
        found = ClockSelector{};
        found.sources.push_back({"Internal", true});
    }
    // Parallel to sources by index: source "X" has validity only if a boolean named "X Validity"
    // exists.
    m_hasValidity.clear();
    for (const ClockSource& source : found.sources)
        m_hasValidity.push_back(std::find(booleans.begin(), booleans.end(),
                                          source.name + kValiditySuffix) != booleans.end());
    *selector = found;
    return 0;
}

int CardControls::Read(ClockSelector* selector) {
    // Starts from the layout on each read, so names and defaults come from FindSelector and only
    // current and valid are refreshed.
    ClockSelector now = m_layout;
    if (now.present) {
        int error = ReadEnumerated(m_events, now.element, &now.current);
        // Stops at the first failing read; the remaining sources keep their layout values.
        for (std::size_t i = 0; error == 0 && i < now.sources.size(); ++i)
            if (m_hasValidity[i])
                error = ReadBoolean(m_events, now.sources[i].name + kValiditySuffix,
                                    &now.sources[i].valid);
        if (error < 0) return static_cast<int>(StatusOf(error));
        // A selector reading an item beyond the known sources is reported as EIO.
        if (now.current >= now.sources.size()) return EIO;
    }
    *selector = now;
    return 0;
}

std::uint32_t CardControls::StartWrite(unsigned index, std::uint64_t* ticket) {
    // With the fallback layout only index 0 passes.
    if (index >= m_layout.sources.size()) return EINVAL;
    Job job;
    job.ticket = m_nextTicket++;
    job.index = index;
    job.deadline = std::chrono::steady_clock::now() + m_budget;
    // Registered as pending before the worker can finish it, so Dispatch always finds its entry.
    m_pending.push_back(job);
    if (m_layout.present) {
        {
            std::lock_guard<std::mutex> lock(m_worker->mutex);
            m_worker->queue.push_back(job);
        }
        m_worker->wake.notify_one();
    } else {
        job.finished = true;  // the one source of a card without selector is in use
        // Goes through the same done list and eventfd, so the caller still learns the outcome from
        // Dispatch.
        m_worker->Post(job);
    }
    // The new job may have the earliest deadline.
    ArmDeadline();
    *ticket = job.ticket;
    return 0;
}

void CardControls::Work(const std::shared_ptr<Worker>& worker) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(worker->mutex);
            // The predicate covers spurious wake-ups. Because stop is tested first, jobs still
            // queued at stop are dropped.
            worker->wake.wait(lock, [&] { return worker->stop || !worker->queue.empty(); });
            if (worker->stop) return;
            job = worker->queue.front();
            worker->queue.pop_front();
        }
        // Runs outside the lock, so a write stuck in the device never blocks StartWrite or
        // Dispatch.
        job.status = worker->WriteAndReadBack(job.index);
        job.finished = true;
        worker->Post(job);
    }
}

bool CardControls::DrainEvents() {
    snd_ctl_event_t* event;
    snd_ctl_event_alloca(&event);
    bool changed = false;
    for (;;) {
        const int got = snd_ctl_read(m_events, event);
        // The handle is non-blocking: 0 or -EAGAIN means no events are left.
        if (got == 0 || got == -EAGAIN) break;
        if (got < 0) {
            // m_lost is only ever set, so every later Activity reports the loss.
            if (IsGone(got)) m_lost = true;
            break;
        }
        if (snd_ctl_event_get_type(event) != SND_CTL_EVENT_ELEM) continue;
        const unsigned mask = snd_ctl_event_elem_get_mask(event);
        const std::string name = snd_ctl_event_elem_get_name(event);
        // The selector's removal counts as a change; removing other elements does not.
        if (mask == SND_CTL_EVENT_MASK_REMOVE) {
            changed = changed || name == m_layout.element;
        } else if (mask & (SND_CTL_EVENT_MASK_VALUE | SND_CTL_EVENT_MASK_INFO)) {
            // A value or info change of the selector, or of any element ending in " Validity",
            // counts.
            changed = changed || (m_layout.present && name == m_layout.element) ||
                      EndsWith(name, kValiditySuffix);
        }
    }
    return changed;
}

void CardControls::ArmDeadline() {
    // Left zero when nothing remains, which disarms the timer.
    itimerspec when{};
    bool any = false;
    std::chrono::steady_clock::time_point earliest;
    for (const Job& job : m_pending)
        if (!job.timedOut && (!any || job.deadline < earliest)) {
            earliest = job.deadline;
            any = true;
        }
    if (any) {
        // steady_clock is CLOCK_MONOTONIC on Linux; 0 would disarm, so at least 1 ns.
        const auto ns = std::max<std::int64_t>(
            1, std::chrono::duration_cast<std::chrono::nanoseconds>(earliest.time_since_epoch())
                   .count());
        when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    ::timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &when, nullptr);
}

CardControls::Activity CardControls::Dispatch() {
    Activity activity;
    // All three sources are drained on every call, whichever one woke epoll.
    Drain(m_worker->doneFd);
    Drain(m_timer);
    activity.selectorChanged = DrainEvents();
    activity.lost = m_lost;

    std::vector<Job> done;
    {
        std::lock_guard<std::mutex> lock(m_worker->mutex);
        // Takes every waiting result in one swap, keeping the lock short.
        done.swap(m_worker->done);
    }
    for (const Job& finished : done) {
        auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                    [&](const Job& job) { return job.ticket == finished.ticket; });
        // A result whose ticket is no longer pending is ignored.
        if (pending == m_pending.end()) continue;
        // Landed when the job was already reported TimedOut, otherwise Done; the status is the
        // worker's.
        activity.writes.push_back({finished.ticket,
                                   pending->timedOut ? WriteKind::Landed : WriteKind::Done,
                                   finished.status});
        m_pending.erase(pending);
    }
    const auto now = std::chrono::steady_clock::now();
    // A timed-out job stays pending, so its later result can still be reported as Landed.
    for (Job& job : m_pending)
        if (!job.timedOut && now >= job.deadline) {
            job.timedOut = true;
            activity.writes.push_back({job.ticket, WriteKind::TimedOut, ETIMEDOUT});
        }
    // Re-armed for the earliest deadline still open after results and time-outs removed or marked
    // jobs.
    ArmDeadline();
    return activity;
}

}  // namespace driverd
