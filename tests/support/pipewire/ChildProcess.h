// A program started with a given environment, its output in files, and ended by its PID:
// the fixture's daemons (session bus, PipeWire, WirePlumber) and the tools it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zeltest {

class ChildProcess {
public:
    struct Result {
        int exitCode = -1;  // -1: killed, or did not end in time
        std::string out;
        std::string err;
    };

    ChildProcess() = default;
    ~ChildProcess();  // Stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `argv` (looked up in PATH) with exactly `env`, stdin from /dev/null, stdout
    // and stderr appended to `logPath`. Throws when it cannot be started. The child is
    // killed when the thread that started it ends, so a crashed test leaves nothing.
    void Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& logPath);
    // True until it has exited (reaps it when it has).
    bool Running();
    // SIGTERM, and SIGKILL when it has not ended within `grace`; reaps it.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));
    void Kill();  // SIGKILL and reap: the process gets no chance to clean up
    pid_t Pid() const { return m_pid; }
    const std::string& Name() const { return m_name; }

    // Runs a tool to its end (SIGKILL after `timeout`) and returns what it printed.
    static Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& scratchDir,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
    // The program's path when PATH has it, else empty.
    static std::string Find(const std::string& program);

private:
    pid_t m_pid = -1;
    std::string m_name;
};

}  // namespace zeltest
