#include "daemon/server/ControlServer.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zeldaemon {
namespace {

constexpr std::size_t kMaxControlRequest = 1 << 20;
// How long the device clients must have been quiet before a command runs: longer than
// the gap between the synchronous requests of a reload (tens of microseconds), so that a
// reload is not cut into pieces by the commands of a storm, yet short enough that a
// command that a client reacts to with a request or two is not held up for long. Time alone
// is not enough: a serving thread preempted between two requests of a run would find the
// gap long although the next request is already waiting, so that counts as busy too.
constexpr std::chrono::microseconds kDeviceQuiet{500};

}  // namespace

ControlServer::ControlServer(EventLoop& loop, CoreHost& host, std::chrono::milliseconds idleTimeout,
                             std::chrono::milliseconds waitLimit, Timestamp lastDeviceRequest,
                             std::function<bool()> deviceRequestWaiting,
                             std::function<void()> onQuit)
    : m_loop(loop),
      m_host(host),
      m_idleTimeout(idleTimeout),
      m_waitLimit(waitLimit),
      m_lastDeviceRequest(std::move(lastDeviceRequest)),
      m_deviceRequestWaiting(std::move(deviceRequestWaiting)),
      m_onQuit(std::move(onQuit)),
      m_listener(
          loop, [this](int fd) { Accept(fd); },
          [this](int fd, std::uint32_t events) { OnEvent(fd, events); }) {
    m_loop.AddTimed(this);
}

ControlServer::~ControlServer() {
    CloseAll();
    m_loop.RemoveTimed(this);
}

bool ControlServer::Listen(const std::string& path, std::string* error) {
    return m_listener.Listen(path, SOCK_STREAM, error);
}

void ControlServer::Accept(int fd) {
    m_clients[fd] = Client{Stage::Reading, {}, {}, Clock::now(), {}};
}

void ControlServer::OnEvent(int fd, std::uint32_t events) {
    auto it = m_clients.find(fd);
    if (it == m_clients.end()) return;
    Client& client = it->second;
    switch (client.stage) {
        case Stage::Reading:
            Read(fd, client);
            break;
        case Stage::Writing:
            Write(fd, client);
            break;
        case Stage::Queued:
        case Stage::Saving:
            // Not watched for input meanwhile; a hang-up still comes: nobody to answer.
            if (events & (EPOLLHUP | EPOLLERR)) Close(fd);
            break;
    }
}

void ControlServer::Read(int fd, Client& client) {
    client.since = Clock::now();
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n > 0) client.in.append(buffer, static_cast<std::size_t>(n));
    bool complete = n == 0 || client.in.find('\n') != std::string::npos;
    if (n < 0 || client.in.size() > kMaxControlRequest || (n == 0 && client.in.empty())) {
        Close(fd);
        return;
    }
    if (!complete) return;
    client.stage = Stage::Queued;
    m_loop.Rewatch(fd, 0);
    m_queue.push_back(fd);
}

void ControlServer::Write(int fd, Client& client) {
    client.since = Clock::now();
    ssize_t n = ::send(fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) client.out.erase(0, static_cast<std::size_t>(n));
    if ((n < 0 && errno != EAGAIN && errno != EINTR) || client.out.empty()) Close(fd);
}

// When the oldest waiting command may run; nullopt when none waits. The wait limit counts
// from its arrival or the last command run, whichever is later: neither side starves.
std::optional<ControlServer::Clock::time_point> ControlServer::RunAt() const {
    if (m_queue.empty()) return std::nullopt;
    const Clock::time_point waited =
        std::max(m_clients.at(m_queue.front()).since, m_lastRun) + m_waitLimit;
    const Clock::time_point quiet = m_lastDeviceRequest() + kDeviceQuiet;
    // Asked only once the time says quiet: a run in full flow costs no look at the sockets.
    if (quiet >= waited || m_deviceRequestWaiting()) return waited;
    return quiet;
}

// One command a turn of the loop, so that device requests that came meanwhile go first.
void ControlServer::RunNext(Clock::time_point now) {
    const int fd = m_queue.front();
    m_queue.pop_front();
    m_lastRun = now;
    Client& client = m_clients.at(fd);
    nlohmann::json command = nlohmann::json::parse(client.in, nullptr, false);
    if (command.is_discarded()) {
        Answer(fd, client, {{"ok", false}, {"error", "the command is not JSON"}});
        return;
    }
    client.executed = m_host.Execute(command);
    if (client.executed.quit) m_onQuit();
    std::string error;
    std::optional<bool> saved;
    if (client.executed.revision != 0) {
        saved = m_host.Saver().Result(client.executed.revision, &error);
        if (!saved) {
            client.stage = Stage::Saving;
            return;
        }
    }
    Answer(fd, client, CoreHost::Settled(client.executed.answer, saved.value_or(true), error));
}

void ControlServer::SettleSaves() {
    std::vector<int> saving;
    for (const auto& [fd, client] : m_clients)
        if (client.stage == Stage::Saving) saving.push_back(fd);
    for (int fd : saving) {
        Client& client = m_clients.at(fd);
        std::string error;
        if (std::optional<bool> saved = m_host.Saver().Result(client.executed.revision, &error))
            Answer(fd, client, CoreHost::Settled(client.executed.answer, *saved, error));
    }
}

void ControlServer::Answer(int fd, Client& client, const nlohmann::json& answer) {
    client.out = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    client.since = Clock::now();
    if (m_loop.Stopping()) {
        m_quitReplies.emplace_back(fd, std::move(client.out));
        m_loop.Unwatch(fd);
        m_clients.erase(fd);  // `client` is gone
        return;
    }
    client.stage = Stage::Writing;
    m_loop.Rewatch(fd, EPOLLOUT);
}

std::optional<ControlServer::Clock::time_point> ControlServer::NextDue() const {
    std::optional<Clock::time_point> next = RunAt();
    for (const auto& [fd, client] : m_clients) {
        if (client.stage != Stage::Reading && client.stage != Stage::Writing) continue;
        const Clock::time_point idle = client.since + m_idleTimeout;
        if (!next || idle < *next) next = idle;
    }
    return next;
}

// A control client that never finishes its command or never takes its answer would keep
// its descriptor for ever; the command-line client sends at once and reads at once.
void ControlServer::Tick(Clock::time_point now) {
    std::vector<int> idle;
    for (const auto& [fd, client] : m_clients)
        if ((client.stage == Stage::Reading || client.stage == Stage::Writing) &&
            now - client.since >= m_idleTimeout)
            idle.push_back(fd);
    for (int fd : idle) Close(fd);
    if (std::optional<Clock::time_point> runAt = RunAt(); runAt && *runAt <= now) RunNext(now);
}

void ControlServer::Close(int fd) {
    m_clients.erase(fd);
    std::erase(m_queue, fd);
    m_loop.Unwatch(fd);
    ::close(fd);
}

void ControlServer::CloseAll() {
    while (!m_clients.empty()) Close(m_clients.begin()->first);
    m_listener.Close();
}

void ControlServer::SendQuitReplies(QuitReplies replies) {
    for (auto& [fd, text] : replies) {
        // Blocking write of a short answer, then the client sees the end of the stream.
        int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        [[maybe_unused]] ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
}

}  // namespace zeldaemon
