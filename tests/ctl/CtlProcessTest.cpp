// The built zel-usb-ctl against the substitute driver daemon: watch says what changed as
// it happens and ends cleanly on SIGINT and SIGTERM; exit codes reach the shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/SimDriverProcess.h"
#include "support/WaitUntil.h"
#include "wire/ZivuUsbRecords.h"

using nlohmann::json;
using zeltest::SimDriverProcess;

namespace {

std::string CtlBinary() {
    const char* dir = std::getenv("ZEL_BIN_DIR");
    return std::string(dir ? dir : ZEL_DEFAULT_BIN_DIR) + "/zel-usb-ctl";
}

// zel-usb-ctl as a child whose standard output the test reads line by line.
class CtlProcess {
public:
    CtlProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::string binary = CtlBinary();
        std::vector<std::string> words = args;
        std::vector<char*> argv{binary.data()};
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = environment;
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const int failed =
            posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        m_out = pipeFds[0];
        if (failed != 0) throw std::runtime_error("cannot start " + binary);
    }
    ~CtlProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
    }

    // The next line of output; empty when none came within the limit.
    std::string ReadLine(int limitMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{m_out, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[512];
            const ssize_t got = read(m_out, chunk, sizeof chunk);
            if (got <= 0) return {};
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Sends `signal` and returns the exit code (-1 when it did not exit normally).
    int Stop(int signal) {
        kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
};

// Until the daemon has seen `count` notification events registered.
bool WaitForRegistrations(const SimDriverProcess& sim, std::size_t count) {
    return zeltest::WaitUntil(
        [&] {
            std::size_t registered = 0;
            for (const json& entry : sim.RunJson({"log"}))
                registered += entry["code"] == IOCTL_REGISTER_NOTIFICATION_EVENT;
            return registered >= count;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
}

// zel-usb-ctl run to its end, for the changes a watch should see.
int RunCtlProcess(const std::vector<std::string>& args, const SimDriverProcess& sim) {
    CtlProcess ctl(args, sim.Environment());
    return ctl.Stop(0);
}

TEST(CtlProcessTest, WatchSaysWhatChangedAsItHappensAndEndsCleanlyOnASignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        SimDriverProcess sim;
        sim.RunOk({"plug", "--serial", "A1", "--name", "Desk"});
        CtlProcess watch({"watch", "--json"}, sim.Environment());
        ASSERT_TRUE(WaitForRegistrations(sim, 1));

        // A code the driver gives no meaning is still shown.
        sim.RunOk({"notify", "7"});
        EXPECT_EQ(json::parse(watch.ReadLine()), (json{{"event", "notification"}, {"code", 7}}));

        // A plug is one line, by serial and name, whichever of the device entry and the
        // driver's notification comes first.
        sim.RunOk({"plug", "--serial", "B2", "--name", "Stage"});
        EXPECT_EQ(json::parse(watch.ReadLine()),
                  (json{{"event", "device-arrived"}, {"serial", "B2"}, {"name", "Stage"}}));

        ASSERT_EQ(RunCtlProcess({"set", "channel-name", "--input", "B2", "0", "Vox"}, sim), 0);
        EXPECT_EQ(json::parse(watch.ReadLine()), (json{{"event", "changed"},
                                                       {"setting", "channel-name"},
                                                       {"direction", "input"},
                                                       {"device_serial", "B2"},
                                                       {"channel", 0},
                                                       {"value", "Vox"}}));
        ASSERT_EQ(RunCtlProcess({"set", "rate", "44.1kHz"}, sim), 0);
        EXPECT_EQ(json::parse(watch.ReadLine()),
                  (json{{"event", "changed"},
                        {"setting", "rate"},
                        {"value", {{"hz", 44100}, {"mode", "manual"}}}}));

        sim.RunOk({"unplug", "A1"});
        EXPECT_EQ(json::parse(watch.ReadLine()),
                  (json{{"event", "device-left"}, {"serial", "A1"}, {"name", "Desk"}}));

        EXPECT_EQ(watch.Stop(signal), 0);
    }
}

TEST(CtlProcessTest, WatchFollowsTheDriverAcrossARestart) {
    SimDriverProcess sim;
    sim.RunOk({"plug", "--serial", "A1", "--name", "Desk"});
    CtlProcess watch({"watch"}, sim.Environment());
    ASSERT_TRUE(WaitForRegistrations(sim, 1));

    // The device entry and the driver's socket come and go one after the other; which of
    // the two the watch sees first depends on when it next looks, so either order is right.
    const auto readPair = [&watch] {
        std::vector<std::string> lines{watch.ReadLine(), watch.ReadLine()};
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    ASSERT_EQ(sim.Quit(), 0);
    std::vector<std::string> lines = readPair();
    EXPECT_EQ(lines[0], "device left: A1 \"Desk\"");
    EXPECT_EQ(lines[1], "driver unavailable");

    sim.Start();
    lines = readPair();
    EXPECT_EQ(lines[0].rfind("device arrived: A1", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "driver available");
    ASSERT_TRUE(WaitForRegistrations(sim, 1));
    ASSERT_EQ(RunCtlProcess({"set", "stream-depth", "1.25 ms"}, sim), 0);
    EXPECT_EQ(watch.ReadLine(), "changed: stream-depth 1.25 ms");
    // A change of something zel-usb-ctl does not show is still a line.
    sim.RunOk({"notify", "3"});
    EXPECT_EQ(watch.ReadLine(), "changed: settings zel-usb-ctl does not show");
    EXPECT_EQ(watch.Stop(SIGTERM), 0);
}

// A killed driver removes no device entries: the watch learns of it from the connection,
// says so once, and follows the driver when it is back.
TEST(CtlProcessTest, WatchSaysWhenAKilledDriverGoesAndComesBack) {
    const struct {
        bool json;
        std::string gone, back;
    } cases[] = {
        {false, "driver unavailable", "driver available"},
        {true, R"({"event": "driver", "available": false})",
         R"({"event": "driver", "available": true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json ? "--json" : "text");
        const auto is = [&c](const std::string& line, const std::string& expected) {
            return c.json ? json::parse(line, nullptr, false) == json::parse(expected)
                          : line == expected;
        };
        SimDriverProcess sim;
        sim.RunOk({"plug", "--serial", "A1"});
        CtlProcess watch(c.json ? std::vector<std::string>{"watch", "--json"}
                                : std::vector<std::string>{"watch"},
                         sim.Environment());
        ASSERT_TRUE(WaitForRegistrations(sim, 1));

        sim.Kill();
        std::string line = watch.ReadLine();
        EXPECT_TRUE(is(line, c.gone)) << line;

        // The restarted driver may also renew its device entries; those lines may come
        // before or after the driver's.
        sim.Start();
        do line = watch.ReadLine();
        while (!line.empty() && !is(line, c.back));
        ASSERT_TRUE(is(line, c.back)) << "the driver's return was not seen";
        ASSERT_TRUE(WaitForRegistrations(sim, 1));
        sim.RunOk({"notify", "3"});
        // A notification from the new connection is still read and reported.
        do line = watch.ReadLine();
        while (!line.empty() && line.find("changed") == std::string::npos);
        EXPECT_NE(line.find("changed"), std::string::npos) << "the notification was not seen";
        EXPECT_EQ(watch.Stop(SIGTERM), 0);
    }
}

TEST(CtlProcessTest, ExitCodesReachTheShell) {
    SimDriverProcess sim(false);  // no driver yet
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {{{"status"}, 3}, {{"bogus"}, 2}, {{"--version"}, 0}};
    for (const auto& c : cases) {
        CtlProcess ctl(c.args, sim.Environment());
        EXPECT_EQ(ctl.Stop(0), c.exitCode) << c.args[0];
    }
}

}  // namespace
