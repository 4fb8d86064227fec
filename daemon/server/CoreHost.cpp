/*
 * Wraps a DriverCore behind one mutex, so that the loop's handlers and timers, device requests and
 * control commands touch the core only while holding it. Each entry point records the core's
 * revision before the call and passes it to AfterChangeLocked. When the revision moved,
 * AfterChangeLocked stamps the pending late replies, resyncs the device entries if they were
 * announced, and asks the StateSaver to write that revision. The backend registers its descriptors
 * and timers through the private BackendLoop methods, which wrap them to run locked. Replies it
 * finishes later are queued and signalled through an eventfd that the loop watches once Attach
 * succeeds.
 */
#include "daemon/server/CoreHost.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "daemon/core/Commands.h"

namespace zeldaemon {

// A backend's timer as the loop sees it: asked and ticked with the host's lock held.
class CoreHost::LockedTimed final : public EventLoop::Timed {
public:
    LockedTimed(CoreHost& host, EventLoop::Timed* timed) : m_host(host), inner(timed) {}
    std::optional<EventLoop::Clock::time_point> NextDue() const override {
        // Only reads, so it takes the mutex directly instead of going through Locked and its
        // revision check.
        std::lock_guard<std::mutex> lock(m_host.m_mutex);
        return inner->NextDue();
    }
    void Tick(EventLoop::Clock::time_point now) override {
        // A tick may change the core, so it goes through Locked, and its change is synced and
        // saved like any other.
        m_host.Locked([&] { inner->Tick(now); });
    }

private:
    CoreHost& m_host;

public:
    EventLoop::Timed* const inner;
};

CoreHost::CoreHost(std::unique_ptr<DriverCore> core, std::unique_ptr<DeviceEntries> entries,
                   std::string statePath, std::string program)
    : m_core(std::move(core)),
      m_entries(std::move(entries)),
      m_lateFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // The saver starts from the core's current revision and copies the persistent state through
    // this callback, under the mutex.
    m_saver = std::make_unique<StateSaver>(
        std::move(statePath), m_core->Revision(),
        [this] {
            // The serving thread waits only for this copy, never for the disk.
            std::lock_guard<std::mutex> lock(m_mutex);
            return std::make_pair(m_core->Backend().Persistent(), m_core->Revision());
        },
        std::move(program));
    m_core->OnLateReply([this](LateReply late) {
        // Called with m_mutex held, from whatever finished the request; the serving
        // thread sends it.
        m_late.push_back({std::move(late), 0});
        std::uint64_t one = 1;
        // Each late reply adds one to the eventfd counter; the single read in Attach's handler
        // resets it, however many arrived.
        [[maybe_unused]] ssize_t n = ::write(m_lateFd, &one, sizeof one);
    });
}

CoreHost::~CoreHost() {
    // Detach first, so that the loop stops calling in through the backend's timers and the
    // eventfd; then the entries go, then the saver writes what is left, and only then is the
    // eventfd closed.
    Detach();
    RemoveEntries();
    FinishSaving();
    if (m_lateFd >= 0) ::close(m_lateFd);
}

bool CoreHost::Attach(EventLoop& loop, std::function<void()> onLateReplies, std::string* error) {
    m_loop = &loop;
    const int lateFd = m_lateFd;
    // If the eventfd could not be created or watched, m_loop is reset, so a later Detach does
    // nothing.
    if (lateFd < 0 || !loop.Watch(lateFd, EPOLLIN, [lateFd, onLateReplies](std::uint32_t) {
            std::uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(lateFd, &count, sizeof count);
            onLateReplies();
        })) {
        if (error) *error = "cannot watch the backend's answers";
        m_loop = nullptr;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_attached = true;
    const std::uint64_t before = m_core->Revision();
    const bool attached = m_core->Backend().Attach(*this, error);
    AfterChangeLocked(before);
    return attached;
}

void CoreHost::Detach() {
    if (!m_loop) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_attached) m_core->Backend().Detach();
        m_attached = false;
    }
    // The loop holds the wrappers rather than the backend's timers, so the wrappers are what it
    // must forget.
    for (const auto& timed : m_timed) m_loop->RemoveTimed(timed.get());
    m_timed.clear();
    m_loop->Unwatch(m_lateFd);
    m_loop = nullptr;
}

bool CoreHost::Watch(int fd, std::uint32_t events, EventLoop::Handler handler) {
    return m_loop->Watch(fd, events, [this, handler = std::move(handler)](std::uint32_t ready) {
        // Every backend handler runs under the mutex, and any change it makes is synced and saved.
        Locked([&] { handler(ready); });
    });
}

void CoreHost::Rewatch(int fd, std::uint32_t events) { m_loop->Rewatch(fd, events); }
void CoreHost::Unwatch(int fd) { m_loop->Unwatch(fd); }

void CoreHost::AddTimed(EventLoop::Timed* timed) {
    m_timed.push_back(std::make_unique<LockedTimed>(*this, timed));
    m_loop->AddTimed(m_timed.back().get());
}

void CoreHost::RemoveTimed(EventLoop::Timed* timed) {
    auto it = std::find_if(m_timed.begin(), m_timed.end(),
                           [timed](const auto& locked) { return locked->inner == timed; });
    if (it == m_timed.end()) return;
    m_loop->RemoveTimed(it->get());
    m_timed.erase(it);
}

void CoreHost::Locked(const std::function<void()>& work) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t before = m_core->Revision();
    work();
    AfterChangeLocked(before);
}

void CoreHost::Announce() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries->Sync(m_core->Backend().Devices());
    m_announced = true;
}

void CoreHost::RemoveEntries() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries->RemoveAll();
    m_announced = false;
}

ConnectionId CoreHost::Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_core->OpenConnection();
}

void CoreHost::Close(ConnectionId connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_core->CloseConnection(connection);
}

ReplyInfo CoreHost::Handle(ConnectionId connection, std::uint32_t code, const void* in,
                           std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                           int eventFd, std::uint64_t* revision) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t before = m_core->Revision();
    ReplyInfo reply = m_core->HandleInto(connection, code, in, inSize, out, outSize, eventFd);
    *revision = AfterChangeLocked(before);
    return reply;
}

std::vector<CoreHost::Late> CoreHost::TakeLateReplies() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_late, {});
}

CoreHost::Executed CoreHost::Execute(const nlohmann::json& command) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t before = m_core->Revision();
    Executed executed;
    executed.answer = ExecuteCommand(*m_core, command, &executed.quit);
    executed.revision = AfterChangeLocked(before);
    return executed;
}

std::uint64_t CoreHost::WithCore(const std::function<void(DriverCore&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t before = m_core->Revision();
    change(*m_core);
    return AfterChangeLocked(before);
}

std::uint64_t CoreHost::AfterChangeLocked(std::uint64_t before) {
    const std::uint64_t revision = m_core->Revision();
    if (revision == before) return 0;
    // Late replies finished by this change are sent once it is saved.
    for (Late& late : m_late)
        if (late.revision == 0) late.revision = revision;
    // The entries follow at once: a panel hears of a plug before the command is answered.
    if (m_announced) m_entries->Sync(m_core->Backend().Devices());
    // Only the revision is handed over; the saver copies the state itself through the
    // constructor's callback.
    m_saver->Request(revision);
    return revision;
}

nlohmann::json CoreHost::Settle(const Executed& executed) {
    if (executed.revision == 0) return executed.answer;
    std::string error;
    // Blocks the caller until the saver has tried this revision; the control server avoids this by
    // polling Saver().Result instead.
    const bool saved = m_saver->Wait(executed.revision, &error);
    return Settled(executed.answer, saved, error);
}

nlohmann::json CoreHost::Settled(nlohmann::json answer, bool saved, const std::string& error) {
    // A refusal or a saved change keeps its answer; only a successful change whose save failed
    // becomes an error. For example, {"ok":true} with the error "disk full" becomes
    // {"ok":false,"error":"the change was made but is lost on restart: disk full"}.
    if (saved || !answer.value("ok", false)) return answer;
    return {{"ok", false}, {"error", "the change was made but is lost on restart: " + error}};
}

}  // namespace zeldaemon
