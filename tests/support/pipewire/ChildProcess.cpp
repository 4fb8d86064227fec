/*
 * Starts programs with fork and execve, with stdin from /dev/null and stdout and stderr sent to
 * files. Start, Stop and Kill manage one long-lived child per object, and m_pid is -1 whenever
 * none is held. Run starts a one-off tool, reaps it or kills it at its timeout, then reads its two
 * output files from the scratch directory and deletes them. Both paths share Spawn, which does
 * every allocation and PATH lookup before the fork.
 */
#include "support/pipewire/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/WaitUntil.h"

namespace zeltest {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Waits for the child to end; true when it did within `deadline`.
bool Reap(pid_t pid, std::chrono::milliseconds deadline, int* status) {
    // With WNOHANG, waitpid returns 0 while the child still runs; a reaped PID or an error both
    // end the wait, checked every millisecond.
    return WaitUntil([&] { return ::waitpid(pid, status, WNOHANG) != 0; }, deadline,
                     std::chrono::milliseconds(1));
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& outPath, const std::string& errPath) {
    // execve needs non-const char pointers, so argp and envp point into these copies. They are
    // built before the fork so the child does not allocate.
    std::vector<std::string> args = argv, envCopy = env;
    std::vector<char*> argp, envp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    for (std::string& entry : envCopy) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Looked up in the parent: the search uses getenv and allocation, which the child must avoid,
    // and a missing program becomes an exception here.
    const std::string path = ChildProcess::Find(argv.at(0));
    if (path.empty()) throw std::runtime_error("cannot start " + argv[0] + ": not in PATH");
    // Read before the fork so the child can tell whether its parent has already gone.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls here. A test that dies leaves no daemon behind:
        // the child is killed with the thread that started it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before PR_SET_PDEATHSIG took effect, no signal will come; a changed
        // parent PID shows this, so the child gives up.
        if (::getppid() != parent) ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // When stdout and stderr share one log, one descriptor serves both.
        const int err =
            errPath == outPath ? out : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0)
            ::_exit(127);
        // The originals are closed once duplicated, but not one that already landed on 0 to 2,
        // since that is now a standard stream itself.
        for (int fd : {in, out, err})
            if (fd > 2) ::close(fd);
        ::execve(path.c_str(), argp.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

ChildProcess::~ChildProcess() { Stop(); }

std::string ChildProcess::Find(const std::string& program) {
    // A name containing a slash is used as given and only checked for execute permission.
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to "/usr/bin:/bin".
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + program;
        // Empty PATH entries, as in "a::b", are skipped.
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

void ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& logPath) {
    // Any earlier child is stopped first, so the object holds at most one process.
    Stop();
    m_name = argv.at(0);
    m_pid = Spawn(argv, env, logPath, logPath);
}

bool ChildProcess::Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    // Once waitpid reports the child, its PID is forgotten, so later Stop or Kill calls never
    // signal a reused PID.
    if (::waitpid(m_pid, &status, WNOHANG) == 0) return true;
    m_pid = -1;
    return false;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (m_pid <= 0) return;
    int status = 0;
    ::kill(m_pid, SIGTERM);
    if (!Reap(m_pid, grace, &status)) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    // After this, the destructor's Stop does nothing.
    m_pid = -1;
}

void ChildProcess::Kill() {
    if (m_pid <= 0) return;
    int status = 0;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

ChildProcess::Result ChildProcess::Run(const std::vector<std::string>& argv,
                                       const std::vector<std::string>& env,
                                       const std::string& scratchDir,
                                       std::chrono::milliseconds timeout) {
    // PID plus counter keeps names apart across Runs and processes sharing the scratch directory,
    // e.g. "<dir>/tool-4242-0.out".
    static std::atomic<int> counter{0};
    const std::string base =
        scratchDir + "/tool-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    Result result;
    const pid_t pid = Spawn(argv, env, base + ".out", base + ".err");
    int status = 0;
    // A killed or signalled tool leaves exitCode at -1.
    if (!Reap(pid, timeout, &status)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    // Read even after a kill, so partial output is still returned.
    result.out = ReadFile(base + ".out");
    result.err = ReadFile(base + ".err");
    ::unlink((base + ".out").c_str());
    ::unlink((base + ".err").c_str());
    return result;
}

}  // namespace zeltest
