// Serves the subcommands' control socket: one JSON line in, one JSON line out. A command
// yields to the device socket: it runs once no device request waits and none came for a
// moment, or after a bounded wait, so a storm of commands cannot hold up a panel's
// reload, nor a busy panel the commands. A command that changes the state is answered once
// its change is saved (or failed to be), so a failure reaches the caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "daemon/server/CoreHost.h"
#include "daemon/server/EventLoop.h"
#include "daemon/server/Listener.h"

namespace zeldaemon {

class ControlServer : public EventLoop::Timed {
public:
    using Clock = EventLoop::Clock;
    using Timestamp = std::function<Clock::time_point()>;

    // `lastDeviceRequest` tells when the device socket last had a request, and
    // `deviceRequestWaiting` whether one waits to be served; `waitLimit` bounds how long a
    // command yields to them; `onQuit` is called for "quit".
    ControlServer(EventLoop& loop, CoreHost& host, std::chrono::milliseconds idleTimeout,
                  std::chrono::milliseconds waitLimit, Timestamp lastDeviceRequest,
                  std::function<bool()> deviceRequestWaiting, std::function<void()> onQuit);
    ~ControlServer() override;  // CloseAll()
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool Listen(const std::string& path, std::string* error);
    // Closes every connection but those waiting for the answer to "quit", and the socket.
    void CloseAll();
    // Answers the commands whose save was tried since (at the end: the last save).
    void SettleSaves();
    // "quit" is answered once the sockets and entries are gone, so a script that waits for
    // the answer can start a new daemon at once: the owner takes the answers (connection,
    // text) before the server and its host go, and sends them after.
    using QuitReplies = std::vector<std::pair<int, std::string>>;
    QuitReplies TakeQuitReplies() { return std::exchange(m_quitReplies, {}); }
    static void SendQuitReplies(QuitReplies replies);

    std::optional<Clock::time_point> NextDue() const override;
    void Tick(Clock::time_point now) override;

private:
    enum class Stage { Reading, Queued, Saving, Writing };
    struct Client {
        Stage stage = Stage::Reading;
        std::string in;
        std::string out;
        Clock::time_point since;  // of the stage's last progress
        CoreHost::Executed executed;
    };

    void Accept(int fd);
    void OnEvent(int fd, std::uint32_t events);
    void Read(int fd, Client& client);
    void Write(int fd, Client& client);
    void RunNext(Clock::time_point now);
    std::optional<Clock::time_point> RunAt() const;
    void Answer(int fd, Client& client, const nlohmann::json& answer);
    void Close(int fd);

    EventLoop& m_loop;
    CoreHost& m_host;
    const std::chrono::milliseconds m_idleTimeout;
    const std::chrono::milliseconds m_waitLimit;
    const Timestamp m_lastDeviceRequest;
    const std::function<bool()> m_deviceRequestWaiting;
    const std::function<void()> m_onQuit;
    Listener m_listener;
    std::map<int, Client> m_clients;
    std::deque<int> m_queue;  // clients whose command waits to run, oldest first
    Clock::time_point m_lastRun;
    QuitReplies m_quitReplies;
};

}  // namespace zeldaemon
