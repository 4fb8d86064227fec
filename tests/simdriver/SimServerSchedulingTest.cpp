// How the server shares its one thread and its state file: device requests go ahead of
// control commands without starving them, and the state is saved off the serving thread,
// coalesced, with nothing lost on a clean stop and every failure reported.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "fixtures/TempDir.h"
#include "simdriver/RawClient.h"
#include "simdriver/server/ControlClient.h"
#include "simdriver/server/SimServer.h"
#include "simdriver/server/StateFile.h"
#include "simdriver/server/StateSaver.h"
#include "wire/SocketFraming.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using wire::kRequestMagic;

// A server on a thread of the test, stopped at the end.
struct ServerThread {
    explicit ServerThread(simdriver::ServerOptions options) : server(std::move(options)) {
        std::string error;
        started = server.Start(&error) == simdriver::StartResult::Started;
        EXPECT_TRUE(started) << error;
        if (started) loop = std::thread([this] { server.Run(); });
    }
    ~ServerThread() {
        server.Stop();
        if (loop.joinable()) loop.join();
    }
    simdriver::SimServer server;
    bool started = false;
    std::thread loop;
};

// Connects to the control socket and sends `command` without waiting for the answer.
int SendCommand(const std::string& path, const std::string& command) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, command.data(), command.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(command.size()));
    ::shutdown(fd, SHUT_WR);
    return fd;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// A panel's reload is a run of requests back to back; a command that arrives meanwhile
// waits until the run is over instead of being served between two of its requests.
TEST(SimServerScheduling, DeviceRequestsGoAheadOfAWaitingControlCommand) {
    zeltest::TempDir dir;
    simdriver::ServerOptions options{dir.Path() + "/run", dir.Path() + "/state.json"};
    options.controlWaitLimit = std::chrono::hours(1);  // only a quiet device side lets it run
    ServerThread thread(options);
    ASSERT_TRUE(thread.started);
    simdriver::SimServer& server = thread.server;

    RawClient device(server.SocketPath());
    _STREAM_STATISTICS statistics{};
    ASSERT_EQ(device.Get(IOCTL_GET_STREAM_STATISTICS, statistics), 0u);  // accepted
    constexpr std::uint32_t kRequests = 50;
    int control = -1;
    server.WithCore([&](simdriver::SimDriverCore&) {
        // The server waits for this lock at the first request: the rest of the run and the
        // command are all ready at once when it gets it.
        for (std::uint32_t i = 0; i < kRequests; ++i)
            device.SendRaw(RawClient::Frame(kRequestMagic, i + 1, IOCTL_GET_STREAM_STATISTICS, 0,
                                            sizeof statistics, {}));
        control = SendCommand(server.ControlPath(), R"({"command":"dropouts","count":7})"
                                                    "\n");
    });
    for (std::uint32_t i = 0; i < kRequests; ++i) {
        std::optional<RawClient::Response> reply = device.Receive(20000);
        ASSERT_TRUE(reply) << i;
        ASSERT_EQ(reply->status, 0u);
        std::memcpy(&statistics, reply->out.data(), sizeof statistics);
        EXPECT_EQ(statistics.DropOutCount, 0u) << "the command ran before request " << i;
    }
    EXPECT_NE(ReadAll(control).find(R"("ok":true)"), std::string::npos);
    ASSERT_EQ(device.Get(IOCTL_GET_STREAM_STATISTICS, statistics), 0u);
    EXPECT_EQ(statistics.DropOutCount, 7u);
}

// A device client that never pauses still lets commands through, one per wait limit.
TEST(SimServerScheduling, ABusyDeviceClientDoesNotStarveControlCommands) {
    zeltest::TempDir dir;
    ServerThread thread({dir.Path() + "/run", dir.Path() + "/state.json"});
    ASSERT_TRUE(thread.started);
    simdriver::SimServer& server = thread.server;

    std::atomic<bool> answered{false};
    std::atomic<bool> deviceGaveUp{false};
    std::thread busy([&] {
        RawClient device(server.SocketPath());
        _STREAM_STATISTICS statistics{};
        for (int i = 0; !answered; ++i) {
            if (i == 1000000) {
                deviceGaveUp = true;  // the command would then run in the quiet that follows
                return;
            }
            device.Get(IOCTL_GET_STREAM_STATISTICS, statistics);
        }
    });
    for (std::uint32_t count : {1u, 2u, 3u}) {
        nlohmann::json answer;
        std::string error;
        EXPECT_TRUE(simdriver::SendControlCommand(
            server.RunDir(), {{"command", "dropouts"}, {"count", count}}, &answer, &error, 60000))
            << error;
        EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
    }
    answered = true;
    busy.join();
    EXPECT_FALSE(deviceGaveUp) << "the commands waited until the device client stopped";
}

// Reads the dropouts of the state file at `path`.
std::uint32_t SavedDropouts(const std::string& path) {
    simdriver::SimState state;
    std::string error;
    EXPECT_EQ(simdriver::LoadStateFile(path, &state, &error), simdriver::LoadResult::Loaded)
        << error;
    return state.dropouts;
}

// Changes that come while a save is under way are written together in the next one, and
// whatever was asked for before Stop() is in the file afterwards.
TEST(StateSaver, CoalescesChangesAndLosesNothingOnStop) {
    zeltest::TempDir dir;
    const std::string path = dir.Path() + "/state.json";
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<std::uint64_t> revision{0};
    std::atomic<int> snapshots{0};
    simdriver::StateSaver saver(path, 0, [&] {
        ++snapshots;
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [&] { return open; });
        simdriver::SimState state;
        state.dropouts = static_cast<std::uint32_t>(revision.load());
        return std::make_pair(state, revision.load());
    });
    for (std::uint64_t r = 1; r <= 100; ++r) {
        revision = r;
        saver.Request(r);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    opened.notify_all();
    std::string error;
    EXPECT_TRUE(saver.Wait(100, &error)) << error;
    EXPECT_EQ(snapshots, 1) << "a hundred changes asked for while none was saved: one save";
    EXPECT_EQ(SavedDropouts(path), 100u);

    revision = 101;
    saver.Request(101);
    saver.Stop();
    EXPECT_EQ(SavedDropouts(path), 101u);
    EXPECT_EQ(saver.Result(101, &error), true);
}

TEST(StateSaver, ReportsASaveThatFailedUntilALaterOneSucceeds) {
    zeltest::TempDir dir;
    const std::string path = dir.Path() + "/state.json";
    std::filesystem::create_directories(path + "/in-the-way");  // rename fails, also for root
    std::atomic<std::uint64_t> revision{0};
    simdriver::StateSaver saver(
        path, 0, [&] { return std::make_pair(simdriver::SimState{}, revision.load()); });
    revision = 1;
    saver.Request(1);
    std::string error;
    EXPECT_FALSE(saver.Wait(1, &error));
    EXPECT_NE(error.find("cannot save the state file " + path), std::string::npos) << error;

    std::filesystem::remove_all(path);
    revision = 2;
    saver.Request(2);
    error.clear();
    EXPECT_TRUE(saver.Wait(2, &error)) << error;
    EXPECT_EQ(saver.Result(1, &error), true) << "revision 1 is in the file now";
}

}  // namespace
