/*
 * Builds and ends the end-to-end environment: a private temporary directory with runtime, home,
 * data and config subdirectories exported through the XDG variables, an Xvfb on a display it picks
 * itself, the substitute driver daemon and panel processes, each a Process whose output goes to a
 * .log file there. Shell runs commands through popen, and SimDriver, DaemonLog, CountRequests and
 * every window query are built on it, so the daemon's request log is fetched anew on each call.
 * SetUp must come first, since LogPath and the daemon's state file live under m_dir.
 */
#include "E2eSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/WaitUntil.h"
#include "wire/ZivuUsbRecords.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Standard input comes from /dev/null, and standard output is appended to the log with standard
// error duplicated onto it. posix_spawnp searches PATH, so "Xvfb" needs no full path. A failed
// spawn returns -1, which makes Started() false.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Wraps the text in single quotes for sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::string& logPath)
    : m_pid(Spawn(argv, logPath)) {}

Process::~Process() { Terminate(); }

// True while a zero-timeout Wait still has no exit status to report.
bool Process::Running() { return Started() && !Wait(0ms).has_value(); }

// The status is cached once the child is reaped, so later calls return it without another waitpid.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
    if (m_status) return m_status;
    if (!Started()) return -1;
    int status = 0;
    pid_t done = 0;
    // Polls waitpid with WNOHANG every 10 ms, which returns 0 while the child runs and its pid (or
    // -1) once it is done.
    if (!zeltest::WaitUntil([&] { return (done = waitpid(m_pid, &status, WNOHANG)) != 0; }, timeout,
                            10ms))
        return std::nullopt;
    if (done < 0) return m_status = -1;
    // A normal exit gives its code; death by a signal gives the negated signal, so SIGKILL yields
    // -9.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return m_status;
}

// Does nothing for a child that never started or is already reaped. Otherwise it sends SIGTERM,
// then SIGKILL after 5 s, so the destructor can block for up to 10 s.
void Process::Terminate() {
    if (!Started() || m_status) return;
    kill(m_pid, SIGTERM);
    if (!Wait(5s)) {
        kill(m_pid, SIGKILL);
        Wait(5s);
    }
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return zeltest::WaitUntil(condition, timeout, 50ms);
}

std::string Shell(const std::string& command, int* exitCode) {
    std::string output;
    // Standard error is discarded, so only standard output is returned.
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        const int status = pclose(pipe);
        // -1 when popen fails or the command did not exit normally.
        if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else if (exitCode) {
        *exitCode = -1;
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

// A zero exit from `check` means the tool is there.
bool Session::Lacks(const std::string& tool, const std::string& check) {
    int code = 0;
    Shell(check, &code);
    if (code == 0) return false;
    const char* required = std::getenv("ZEL_E2E_TOOLS_REQUIRED");
    if (required && std::string(required) == "1")
        ADD_FAILURE() << tool << " is missing; scripts/setup test installs it";
    return true;
}

void Session::SetUp() {
    for (const char* program : {"Xvfb", "xdotool", "xwininfo"})
        if (SkipWithout(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    // The panel binary must exist even when every tool is present.
    ASSERT_TRUE(fs::exists(Bin("zel-usb-cpl")));

    m_tempDir = std::make_unique<zeltest::TempDir>("zel-e2e");
    m_dir = m_tempDir->Path();
    for (const char* sub : {"/run", "/home", "/data", "/config"})
        ASSERT_EQ(mkdir((m_dir + sub).c_str(), 0700), 0);
    // Everything private to the test: the lock, the channel, the driver's sockets, its
    // state file, and no session bus to autolaunch (the tray test brings its own).
    setenv("XDG_RUNTIME_DIR", (m_dir + "/run").c_str(), 1);
    setenv("HOME", (m_dir + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_dir + "/no-bus").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Sanitizer builds: Qt's D-Bus module leaks a little at exit; the panel must not fail
    // its exit code for that.
    std::string lsan = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
    // Appends to any existing LSAN_OPTIONS with a colon rather than replacing them;
    // ZEL_E2E_SOURCE_DIR is joined to the literal at compile time.
    lsan += std::string(lsan.empty() ? "" : ":") + "suppressions=" ZEL_E2E_SOURCE_DIR
                                                   "/lsan.supp:print_suppressions=0";
    setenv("LSAN_OPTIONS", lsan.c_str(), 1);
    unsetenv("SESSION_MANAGER");

    // -displayfd: Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Only the write end is passed to Xvfb by number; the read end is close-on-exec so the child
    // does not hold it.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    m_xvfb = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset",
                                 "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
        LogPath("xvfb"));
    // With the parent's write end closed, an Xvfb that dies makes read return 0 instead of leaving
    // poll waiting for the full 20 s.
    close(fds[1]);
    std::string number;
    // Reads one byte at a time until a newline, end of file, an error or 20 s without data; "42\n"
    // gives the display ":42".
    for (pollfd p{fds[0], POLLIN, 0}; poll(&p, 1, 20000) > 0;) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
}

void Session::TearDown() {
    // An empty m_dir means SetUp stopped before creating the directory, so there is nothing to
    // end.
    if (m_dir.empty()) return;
    if (HasFailure()) {
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            if (entry.path().extension() != ".log") continue;
            std::ifstream in(entry.path());
            std::cout << "---- " << entry.path().filename().string() << "\n" << in.rdbuf() << "\n";
        }
    }
    // Panels go before the daemon they talk to, and Xvfb goes after every X client; the directory
    // is removed last.
    m_panels.clear();
    if (m_daemon) {
        SimDriver("quit");
        // The daemon is asked to quit through its own command line and is terminated only if it is
        // still running after 5 s.
        if (!m_daemon->Wait(5s)) m_daemon->Terminate();
        m_daemon.reset();
    }
    m_tray.reset();
    m_xvfb.reset();
    m_tempDir.reset();
}

std::string Session::Bin(const std::string& name) const {
    // Without ZEL_BIN_DIR the binaries are looked up in the current directory.
    const char* dir = std::getenv("ZEL_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

std::string Session::SimDriver(const std::string& arguments, int* exitCode) {
    return Shell(Quote(Bin("zel-usb-simdriver")) + " " + arguments, exitCode);
}

void Session::StartDaemon(int devices) {
    ASSERT_TRUE(fs::exists(Bin("zel-usb-simdriver")));
    m_daemon = std::make_unique<Process>(std::vector<std::string>{Bin("zel-usb-simdriver"), "serve",
                                                                  "--state", m_dir + "/state.json"},
                                         LogPath("simdriver"));
    // A "dump" that exits 0 shows the daemon is accepting requests.
    ASSERT_TRUE(WaitFor([&] {
        int code = -1;
        SimDriver("dump", &code);
        return code == 0;
    })) << "the substitute driver did not come up";
    // Two devices give serials E2E-0001 and E2E-0002, named "KM-8 Unit 1" and "KM-8 Unit 2".
    for (int i = 1; i <= devices; ++i) {
        int code = -1;
        SimDriver("plug --serial E2E-000" + std::to_string(i) + " --name 'KM-8 Unit " +
                      std::to_string(i) + "'",
                  &code);
        ASSERT_EQ(code, 0);
    }
}

std::vector<LogEntry> Session::DaemonLog() {
    std::vector<LogEntry> entries;
    // Parsing without exceptions turns unreadable output into a discarded value, which fails the
    // array check and yields an empty list.
    const nlohmann::json log = nlohmann::json::parse(SimDriver("log"), nullptr, false);
    // Accepts either an object holding a "log" array or a bare array.
    const nlohmann::json& list = log.is_object() && log.contains("log") ? log["log"] : log;
    if (!list.is_array()) return entries;
    for (const auto& e : list)
        entries.push_back({e.value("connection", 0u), e.value("code", 0u), e.value("status", 0u)});
    return entries;
}

std::size_t Session::CountRequests(std::uint32_t code) {
    std::size_t n = 0;
    for (const LogEntry& e : DaemonLog()) n += e.code == code;
    return n;
}

std::unique_ptr<Process> Session::StartPanel(const std::vector<std::string>& options) {
    std::vector<std::string> argv{Bin("zel-usb-cpl")};
    argv.insert(argv.end(), options.begin(), options.end());
    return std::make_unique<Process>(argv, LogPath("panel"));
}

// The Process is destroyed on return, so a panel still running after 20 s is terminated and
// nullopt is returned.
std::optional<int> Session::RunPanel(const std::vector<std::string>& options) {
    return StartPanel(options)->Wait(20s);
}

std::optional<unsigned long> Session::FrameWindow() {
    std::istringstream ids(
        Shell("xdotool search --name " + Quote(std::string("^") + kTitle + "$")));
    // Qt names an unmapped helper window of its own after the application too; only the
    // program's own windows carry its WM_CLASS.
    for (std::string id; std::getline(ids, id);) {
        if (id.empty()) continue;
        // The first match carrying WM_CLASS "zel-usb-cpl" is taken as the frame.
        if (Shell("xprop -id " + id + " WM_CLASS").find("\"zel-usb-cpl\"") != std::string::npos)
            return std::stoul(id);
    }
    return std::nullopt;
}

bool Session::Viewable(unsigned long window) {
    return Shell("xwininfo -id " + std::to_string(window)).find("Map State: IsViewable") !=
           std::string::npos;
}

bool Session::FrameViewable() {
    const auto window = FrameWindow();
    return window && Viewable(*window);
}

std::vector<unsigned long> Session::ViewableWindowsOf(pid_t pid, const std::string& name) {
    std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid);
    // Without a name every visible window of the process counts, the frame included; --all makes a
    // window match the pid and the name both.
    if (!name.empty()) command += " --all --name " + Quote(name);
    std::vector<unsigned long> windows;
    std::istringstream lines(Shell(command));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) windows.push_back(std::stoul(line));
    return windows;
}

bool Session::OpenAboutBox(Process& panel) {
    const auto devicesRead = [&] {
        for (const LogEntry& e : DaemonLog())
            if (e.code == IOCTL_GET_DEVICE_LIST && e.status == 0) return true;
        return false;
    };
    if (!WaitFor([&] { return FrameViewable() && devicesRead(); })) return false;
    const std::string frame = std::to_string(*FrameWindow());
    Shell("xdotool windowfocus --sync " + frame + " key --clearmodifiers alt+i");
    // More than one viewable window means the Info menu is open; the wait's result is ignored and
    // "a" is sent either way.
    WaitFor([&] { return ViewableWindowsOf(panel.Pid()).size() > 1; }, 5s);
    Shell("xdotool key a");
    return WaitFor(
        [&] { return !ViewableWindowsOf(panel.Pid(), "^About Control Panel$").empty(); });
}

void Session::StartTrayHost() {
    m_tray = std::make_unique<Process>(
        std::vector<std::string>{"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                 "pixel", "--width", "120", "--height", "24"},
        LogPath("trayer"));
    // The tray host counts as up once xdotool finds any window owned by its pid.
    ASSERT_TRUE(WaitFor([&] {
        return !Shell("xdotool search --pid " + std::to_string(m_tray->Pid())).empty();
    })) << "trayer did not come up";
}

}  // namespace e2e
