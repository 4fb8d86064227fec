// The shared daemon server over a scripted backend: a request the backend answers later
// holds up neither other clients nor the order of its own connection's replies, and is
// saved before it is answered; the run directory's one lock names the daemon that holds
// it; device entries carry the backend's vendor and product ids.
#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "daemon/server/DaemonServer.h"
#include "simdriver/RawClient.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "wire/NotificationCodes.h"
#include "wire/SocketFraming.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using zeldaemon::Completion;
using zeldaemon::Outcome;

// Answers the version at once, defers every clock-source change until the test writes
// its release eventfd (finishing the oldest, as a change of configuration), and counts
// what it finished in the state it keeps.
class ScriptedBackend final : public zeldaemon::DriverBackend {
public:
    ScriptedBackend() : m_release(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~ScriptedBackend() override { ::close(m_release); }

    int ReleaseFd() const { return m_release; }
    std::atomic<int> waiting{0};

    Outcome Handle(zeldaemon::Request& request) override {
        if (request.code == IOCTL_SET_SYNC_MODE) {
            m_deferred.push_back(request.Defer());
            ++waiting;
            return {};
        }
        if (request.code == IOCTL_GET_DRIVER_VERSION) {
            _DRIVER_VERSION_INFO info{};
            info.InterfaceMajor = 2;
            std::memcpy(request.out, &info, sizeof info);
            return {};
        }
        return {ENOTTY, 0};
    }
    std::vector<zeldaemon::DeviceEntry> Devices() const override {
        return {{0x1234, 0xABCD, "FAKE1"}};
    }
    nlohmann::json Persistent() const override { return {{"finished", m_finished}}; }
    std::optional<nlohmann::json> Command(const std::string& name, const nlohmann::json&) override {
        if (name != "drop") return std::nullopt;
        m_deferred.clear();  // unfinished: each answers EIO
        waiting = 0;
        return nlohmann::json(nullptr);
    }
    bool Attach(zeldaemon::BackendLoop& loop, std::string*) override {
        m_loop = &loop;
        return loop.Watch(m_release, EPOLLIN, [this](std::uint32_t) {
            std::uint64_t count;
            if (::read(m_release, &count, sizeof count) != sizeof count) return;
            for (; count > 0 && !m_deferred.empty(); --count) {
                ++m_finished;
                m_deferred.front()->Finish({0, wire::kEventConfigurationChanged}, nullptr, 0);
                m_deferred.pop_front();
                --waiting;
            }
        });
    }
    void Detach() override { m_loop->Unwatch(m_release); }

private:
    int m_release;
    zeldaemon::BackendLoop* m_loop = nullptr;
    std::deque<std::unique_ptr<Completion>> m_deferred;
    int m_finished = 0;
};

// A daemon server of `program` over a ScriptedBackend, served from a thread of the test.
struct ScriptedDaemon {
    ScriptedDaemon(const std::string& runDir, const std::string& program)
        : server({program,
                  [this](const nlohmann::json*, std::string*) {
                      auto made = std::make_unique<ScriptedBackend>();
                      backend = made.get();
                      return std::make_unique<zeldaemon::DriverCore>(std::move(made));
                  }},
                 {runDir, runDir + "/state.json"}) {}
    ~ScriptedDaemon() {
        server.Stop();
        if (thread.joinable()) thread.join();
    }
    zeldaemon::StartResult Start(std::string* error) {
        const zeldaemon::StartResult result = server.Start(error);
        if (result == zeldaemon::StartResult::Started)
            thread = std::thread([this] { server.Run(); });
        return result;
    }
    void Release() {
        std::uint64_t one = 1;
        ASSERT_EQ(::write(backend->ReleaseFd(), &one, sizeof one), 8);
    }

    ScriptedBackend* backend = nullptr;
    zeldaemon::DaemonServer server;
    std::thread thread;
};

void SendRequest(RawClient& client, std::uint32_t sequence, std::uint32_t code,
                 const std::vector<std::uint8_t>& in, std::uint32_t outSize) {
    client.SendRaw(RawClient::Frame(wire::kRequestMagic, sequence, code,
                                    static_cast<std::uint32_t>(in.size()), outSize, in));
}

std::size_t Logged(ScriptedDaemon& daemon, std::uint32_t code) {
    nlohmann::json log = daemon.server.Execute({{"command", "log"}})["result"];
    std::size_t count = 0;
    for (const nlohmann::json& entry : log) count += entry["code"] == code;
    return count;
}

class DaemonServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_EQ(daemon.Start(&error), zeldaemon::StartResult::Started) << error;
    }
    zeltest::TempDir dir;
    ScriptedDaemon daemon{dir.Path(), "zel-scripted"};
    std::string socket = dir.Path() + "/" + ZIVU_DRIVER_NAME;
};

TEST_F(DaemonServerTest, ALaterAnswerHoldsUpNeitherOthersNorTheOrderOfItsConnection) {
    RawClient waiting(socket), other(socket);
    const std::vector<std::uint8_t> selection(sizeof(_SYNC_MODE_SELECTION), 0);
    SendRequest(waiting, 1, IOCTL_SET_SYNC_MODE, selection, 0);
    SendRequest(waiting, 2, IOCTL_GET_DRIVER_VERSION, {}, sizeof(_DRIVER_VERSION_INFO));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return daemon.backend->waiting == 1; }));

    // Two full turns of the loop for the other client: had the waiting connection's second
    // request been read, it would have been served by the end of them.
    _DRIVER_VERSION_INFO version{};
    for (int turn = 0; turn < 2; ++turn) {
        ASSERT_EQ(other.Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
        EXPECT_EQ(version.InterfaceMajor, 2);
    }
    EXPECT_EQ(Logged(daemon, IOCTL_GET_DRIVER_VERSION), 2u) << "only the other client's";
    EXPECT_FALSE(waiting.Receive(0)) << "nothing answered before the backend finished";

    daemon.Release();
    std::optional<RawClient::Response> first = waiting.Receive(5000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sequence, 1u);
    EXPECT_EQ(first->status, 0u);
    // Answered once saved: the file already holds the change.
    std::ifstream file(dir.Path() + "/state.json");
    EXPECT_EQ(nlohmann::json::parse(file)["finished"], 1);
    std::optional<RawClient::Response> second = waiting.Receive(5000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->sequence, 2u);
    ASSERT_EQ(second->out.size(), sizeof version);
    EXPECT_EQ(second->out[0], 2u) << "interface major";
}

TEST_F(DaemonServerTest, AnUnfinishedAnswerIsEioAndAClientThatLeftIsForgotten) {
    const std::vector<std::uint8_t> selection(sizeof(_SYNC_MODE_SELECTION), 0);
    {
        RawClient gone(socket);
        SendRequest(gone, 7, IOCTL_SET_SYNC_MODE, selection, 0);
        ASSERT_TRUE(zeltest::WaitUntil([&] { return daemon.backend->waiting == 1; }));
    }
    daemon.Release();  // finishes for a connection that is closed by now
    ASSERT_TRUE(zeltest::WaitUntil([&] { return daemon.backend->waiting == 0; }));

    RawClient dropped(socket);
    SendRequest(dropped, 8, IOCTL_SET_SYNC_MODE, selection, 0);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return daemon.backend->waiting == 1; }));
    daemon.server.Execute({{"command", "drop"}});
    std::optional<RawClient::Response> answer = dropped.Receive(5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->sequence, 8u);
    EXPECT_EQ(answer->status, std::uint32_t(EIO));

    _DRIVER_VERSION_INFO version{};
    EXPECT_EQ(dropped.Get(IOCTL_GET_DRIVER_VERSION, version), 0u) << "the connection goes on";
}

TEST_F(DaemonServerTest, TheLockNamesTheDaemonThatServesAndEntriesCarryTheIds) {
    ScriptedDaemon second(dir.Path(), "zel-other");
    std::string error;
    EXPECT_EQ(second.Start(&error), zeldaemon::StartResult::AlreadyRunning);
    EXPECT_EQ(error, "another zel-scripted is already serving " + dir.Path());

    EXPECT_TRUE(std::filesystem::exists(
        dir.Path() + "/" + ZIVU_INTERFACE_CLASS +
        "/usb#vid_1234&pid_abcd#FAKE1#{9c16e615-a7ac-458f-819f-718a8a11ef08}"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/zel-scripted.control"));
}

}  // namespace
