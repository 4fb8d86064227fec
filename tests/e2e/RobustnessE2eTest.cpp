// The real panel through the driver's life in a session: started before the driver,
// the driver killed and restarted, the driver stopped, and quitting from a modal window.
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "E2eSession.h"
#include "wire/ZivuUsbRecords.h"

namespace e2e {
namespace {

class RobustnessE2e : public Session {
protected:
    std::size_t SuccessfulRequests(std::uint32_t code) {
        std::size_t n = 0;
        for (const LogEntry& e : DaemonLog()) n += e.code == code && e.status == 0;
        return n;
    }
    // The daemon's state file keeps the plugged devices across a restart.
    void RestartDaemonAfterKill() {
        kill(m_daemon->Pid(), SIGKILL);
        m_daemon->Wait(10s);
        StartDaemon(0);
    }
    // Answer times of the frame's user-interface thread, in ms; -1 for a ping not answered.
    std::vector<double> Ping(int count, int intervalMs, int limitMs) {
        std::vector<double> times;
        std::istringstream lines(Shell(Bin("zel-e2e-xping") + " " + std::to_string(*FrameWindow()) +
                                       " " + std::to_string(count) + " " +
                                       std::to_string(intervalMs) + " " + std::to_string(limitMs)));
        for (std::string line; std::getline(lines, line);)
            times.push_back(line == "none" ? -1.0 : std::stod(line));
        return times;
    }
};

TEST_F(RobustnessE2e, APanelStartedBeforeTheDriverFindsIt) {
    auto panel = StartPanel({"-hide"});
    // Give the panel time to look for the driver in vain: its frame's channel exists.
    ASSERT_TRUE(WaitFor([&] {
        return Shell("ls " + std::string(getenv("XDG_RUNTIME_DIR"))).find(".window") !=
               std::string::npos;
    }));
    StartDaemon(2);
    EXPECT_TRUE(WaitFor([&] { return SuccessfulRequests(IOCTL_GET_DEVICE_LIST) > 0; }))
        << "the panel never asked the driver that started after it";
    SimDriver("notify 2");
    EXPECT_TRUE(WaitFor([&] { return SuccessfulRequests(IOCTL_GET_NOTIFICATION) > 0; }));
}

TEST_F(RobustnessE2e, EveryKilledAndRestartedDriverIsReloadedAndItsNotificationsRead) {
    StartDaemon(2);
    auto panel = StartPanel({"-hide"});
    ASSERT_TRUE(WaitFor([&] { return SuccessfulRequests(IOCTL_GET_DEVICE_LIST) > 0; }));
    for (int restart = 1; restart <= 5; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        RestartDaemonAfterKill();
        ASSERT_TRUE(WaitFor([&] { return SuccessfulRequests(IOCTL_GET_CHANNEL_LISTS) > 0; }))
            << "no reload after the restart";
        SimDriver("notify 2");
        ASSERT_TRUE(WaitFor([&] { return SuccessfulRequests(IOCTL_GET_NOTIFICATION) > 0; }))
            << "the notification was not read";
        EXPECT_TRUE(panel->Running());
    }
}

// While the driver is stopped, the window keeps answering: each user action or timer
// tick waits for the driver at most once, and nothing waits once it counts as gone.
TEST_F(RobustnessE2e, TheWindowAnswersWhileTheDriverIsStoppedAndRecoversAfter) {
    StartDaemon(2);
    auto panel = StartPanel({"-asio"});  // the buffer settings page asks every second
    ASSERT_TRUE(WaitFor(
        [&] { return FrameViewable() && SuccessfulRequests(IOCTL_GET_STREAM_STATISTICS) > 0; }));

    const std::size_t listsBefore = SuccessfulRequests(IOCTL_GET_DEVICE_LIST);
    const std::size_t notificationsBefore = SuccessfulRequests(IOCTL_GET_NOTIFICATION);
    kill(m_daemon->Pid(), SIGSTOP);
    const std::vector<double> times = Ping(30, 100, 10000);
    kill(m_daemon->Pid(), SIGCONT);
    ASSERT_EQ(times.size(), 30u);
    const double worst = *std::max_element(times.begin(), times.end());
    std::cout << "worst answer while the driver was stopped: " << worst << " ms\n";
    EXPECT_EQ(std::count(times.begin(), times.end(), -1.0), 0) << "pings went unanswered";
    // Generous: a UI thread that waited for each request would block for many seconds.
    EXPECT_LT(worst, 5000.0);

    EXPECT_TRUE(WaitFor([&] { return SuccessfulRequests(IOCTL_GET_DEVICE_LIST) > listsBefore; }))
        << "no reload once the driver answered again";
    SimDriver("notify 3");
    EXPECT_TRUE(
        WaitFor([&] { return SuccessfulRequests(IOCTL_GET_NOTIFICATION) > notificationsBefore; }));
}

TEST_F(RobustnessE2e, ExitWhileTheAboutBoxIsOpenEndsWithStatusZero) {
    StartDaemon(1);
    auto panel = StartPanel({});
    ASSERT_TRUE(OpenAboutBox(*panel));
    EXPECT_EQ(RunPanel({"-exit"}), 0);
    EXPECT_EQ(panel->Wait(20s), 0);
}

// A session that ends sends SIGTERM, a terminal Ctrl+C sends SIGINT: both quit as
// "-exit" does, from the main loop or from inside a modal window's loop.
TEST_F(RobustnessE2e, TerminationSignalsQuitCleanly) {
    StartDaemon(1);
    const struct {
        int signal;
        bool aboutBox;
    } cases[] = {{SIGTERM, true}, {SIGTERM, false}, {SIGINT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.aboutBox ? ", About box open" : ""));
        auto panel = StartPanel({});
        if (c.aboutBox) {
            ASSERT_TRUE(OpenAboutBox(*panel));
        } else {
            ASSERT_TRUE(WaitFor([&] { return FrameViewable(); }));
        }
        kill(panel->Pid(), c.signal);
        EXPECT_EQ(panel->Wait(20s), 0);
        EXPECT_FALSE(FrameWindow().has_value()) << "the frame is gone";
    }
}

}  // namespace
}  // namespace e2e
