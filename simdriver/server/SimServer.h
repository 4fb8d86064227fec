// The substitute driver's server: the device socket and the control socket served by one
// event loop, the state shared with the saver thread that keeps the state file, and the
// device-interface entries. The daemon runs it on its main thread; the in-process test
// fixture on a thread of its own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "simdriver/core/SimDriverCore.h"
#include "simdriver/server/EventLoop.h"

namespace simdriver {

class CoreHost;
class ControlServer;
class DeviceServer;

struct ServerOptions {
    std::string runDir;     // empty: platform::RuntimeDir()
    std::string statePath;  // empty: DefaultStatePath()
    // A control connection that sends or takes nothing for this long is closed.
    std::chrono::milliseconds controlIdleTimeout{10000};
    // A control command waits at most this long behind a device client that keeps the
    // daemon busy (counted from its arrival or the last command run).
    std::chrono::milliseconds controlWaitLimit{10};
};

enum class StartResult { Started, AlreadyRunning, Failed };

class SimServer {
public:
    explicit SimServer(ServerOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Takes the single-server lock, loads the state, creates the device entries and
    // binds both sockets (taking over stale ones). On failure nothing is left behind.
    StartResult Start(std::string* error);

    // Serves until Stop() or a "quit" command, then removes the sockets and the device
    // entries, saves what is left to save and releases the lock.
    void Run();

    // Ends Run() from any thread (also from a signal handler through WakeFd()).
    void Stop() { m_loop.Stop(); }
    // Writing 8 bytes to it stops the server like Stop().
    int WakeFd() const { return m_loop.StopFd(); }

    // Runs a control command (see SimCommands.h) and returns once its change is saved or
    // failed to be; safe from any thread.
    nlohmann::json Execute(const nlohmann::json& command);
    // Runs `change` on the state machine under the server's lock and returns once it is
    // saved.
    void WithCore(const std::function<void(SimDriverCore&)>& change);

    const std::string& RunDir() const { return m_runDir; }
    std::string SocketPath() const;
    std::string ControlPath() const;
    std::string LockPath() const;
    const std::string& StatePath() const { return m_statePath; }
    std::string DeviceDir() const;

private:
    void Cleanup();

    std::string m_runDir;
    std::string m_statePath;
    std::chrono::milliseconds m_controlIdleTimeout;
    std::chrono::milliseconds m_controlWaitLimit;
    int m_lockFd = -1;
    bool m_started = false;
    bool m_watchingSaves = false;
    EventLoop m_loop;
    std::string m_deviceDir;
    std::mutex m_hostMutex;  // guards m_host for callers on other threads
    std::unique_ptr<CoreHost> m_host;
    std::unique_ptr<DeviceServer> m_devices;
    std::unique_ptr<ControlServer> m_control;
};

}  // namespace simdriver
