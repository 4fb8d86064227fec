// A driver daemon's server: the device socket and the control socket served by one event
// loop, the core and its backend shared with the saver thread that keeps the state file,
// and the device-interface entries. A daemon runs it on its main thread; the in-process
// test fixtures on a thread of their own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "daemon/core/DriverCore.h"
#include "daemon/server/EventLoop.h"

namespace zeldaemon {

class CoreHost;
class ControlServer;
class DeviceServer;

// The one lock both daemons take in a run directory, so that only one serves it. Named
// after the first daemon that took it: a simulator of an older release still running
// holds the same lock.
constexpr const char* kDriverLockName = "zel-usb-simdriver.lock";

struct ServerOptions {
    std::string runDir;     // empty: platform::RuntimeDir()
    std::string statePath;  // empty: DefaultStatePath(program)
    // A control connection that sends or takes nothing for this long is closed.
    std::chrono::milliseconds controlIdleTimeout{10000};
    // A control command waits at most this long behind a device client that keeps the
    // daemon busy (counted from its arrival or the last command run).
    std::chrono::milliseconds controlWaitLimit{10};
};

enum class StartResult { Started, AlreadyRunning, Failed };

// What makes one daemon differ from another.
struct DaemonSpec {
    // "zel-usb-simdriver": names the control socket, the default state file and the
    // daemon in messages and in the lock.
    std::string program;
    // Builds the core from the state file's document (nullptr when there is no file);
    // null with the reason in `error` for a document it cannot take.
    std::function<std::unique_ptr<DriverCore>(const nlohmann::json* saved, std::string* error)>
        makeCore;
};

class DaemonServer {
public:
    DaemonServer(DaemonSpec spec, ServerOptions options);
    ~DaemonServer();
    DaemonServer(const DaemonServer&) = delete;
    DaemonServer& operator=(const DaemonServer&) = delete;

    // Takes the single-server lock, loads the state, creates the device entries, binds
    // both sockets (taking over stale ones) and attaches the backend. On failure nothing
    // is left behind.
    StartResult Start(std::string* error);

    // Serves until Stop() or a "quit" command, then removes the sockets and the device
    // entries, saves what is left to save and releases the lock.
    void Run();

    // Ends Run() from any thread (also from a signal handler through WakeFd()).
    void Stop() { m_loop.Stop(); }
    // Writing 8 bytes to it stops the server like Stop().
    int WakeFd() const { return m_loop.StopFd(); }

    // Runs a control command (see daemon/core/Commands.h) and returns once its change is
    // saved or failed to be; safe from any thread.
    nlohmann::json Execute(const nlohmann::json& command);
    // Runs `change` on the core under the server's lock and returns once it is saved.
    void WithCore(const std::function<void(DriverCore&)>& change);

    const std::string& RunDir() const { return m_runDir; }
    std::string SocketPath() const;
    std::string ControlPath() const;
    std::string LockPath() const;
    const std::string& StatePath() const { return m_statePath; }
    std::string DeviceDir() const;

    const std::string& Program() const { return m_spec.program; }

private:
    void Cleanup();
    bool TakeLock(std::string* error, bool* busy);

    DaemonSpec m_spec;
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
    // Declared before the servers that refer to it, so that it outlives them.
    std::unique_ptr<CoreHost> m_host;
    std::unique_ptr<DeviceServer> m_devices;
    std::unique_ptr<ControlServer> m_control;
};

}  // namespace zeldaemon
