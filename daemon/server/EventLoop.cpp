#include "daemon/server/EventLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace zeldaemon {
namespace {

constexpr int kMaxEventsPerWait = 16;

}  // namespace

EventLoop::EventLoop() {
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (Valid()) Watch(m_stopFd, EPOLLIN, [this](std::uint32_t) { m_stop = true; });
}

EventLoop::~EventLoop() {
    if (m_epollFd >= 0) ::close(m_epollFd);
    if (m_stopFd >= 0) ::close(m_stopFd);
}

// The set changes only when a client comes or goes, so waiting for the next request costs
// the same however many clients there are.
bool EventLoop::Watch(int fd, std::uint32_t events, Handler handler) {
    auto source = std::make_unique<Source>();
    source->fd = fd;
    source->handler = std::move(handler);
    epoll_event event{};
    event.events = events;
    event.data.ptr = source.get();
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) return false;
    // epoll took the number, so a watch still kept under it was of a descriptor closed
    // without Unwatch: it is retired like an unwatched one.
    if (const auto stale = m_sources.find(fd); stale != m_sources.end()) Retire(stale);
    m_sources.emplace(fd, std::move(source));
    return true;
}

void EventLoop::Rewatch(int fd, std::uint32_t events) {
    const auto found = m_sources.find(fd);
    if (found == m_sources.end()) return;
    epoll_event event{};
    event.events = events;
    event.data.ptr = found->second.get();
    ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, fd, &event);
}

void EventLoop::Unwatch(int fd) {
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    if (const auto found = m_sources.find(fd); found != m_sources.end()) Retire(found);
}

void EventLoop::Retire(Sources::iterator found) {
    found->second->removed = true;
    m_destroyed.push_back(std::move(found->second));
    m_sources.erase(found);
}

void EventLoop::Stop() {
    m_stop = true;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(m_stopFd, &one, sizeof one);
}

// Until the first due time of the timed work; -1 (no wake-up) when none is pending.
int EventLoop::TimeoutMs() const {
    std::optional<Clock::time_point> next;
    for (const Timed* timed : m_timed)
        if (auto due = timed->NextDue(); due && (!next || *due < *next)) next = due;
    if (!next) return -1;
    // Rounded up: a wake-up before the time would only wait again.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, wait.count()));
}

void EventLoop::Dispatch(Source& source, std::uint32_t events) {
    // A handler that unwatches its own descriptor goes on running: its source lives until
    // the batch ends.
    if (!source.removed) source.handler(events);
}

void EventLoop::Run() {
    epoll_event events[kMaxEventsPerWait];
    while (!m_stop) {
        int ready = ::epoll_wait(m_epollFd, events, kMaxEventsPerWait, TimeoutMs());
        if (ready < 0 && errno != EINTR) {
            std::cerr << m_name << ": epoll_wait: " << std::strerror(errno) << "\n";
            break;
        }
        for (int i = 0; i < ready && !m_stop; ++i)
            Dispatch(*static_cast<Source*>(events[i].data.ptr), events[i].events);
        m_destroyed.clear();
        if (m_stop) break;
        const Clock::time_point now = Clock::now();
        m_due.clear();
        for (Timed* timed : m_timed)
            if (auto due = timed->NextDue(); due && *due <= now) m_due.push_back(timed);
        for (Timed* timed : m_due)
            if (std::find(m_timed.begin(), m_timed.end(), timed) != m_timed.end()) timed->Tick(now);
    }
}

}  // namespace zeldaemon
