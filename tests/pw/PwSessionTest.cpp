// The daemon's PipeWire session against the private stack: one event per plug and
// unplug, no flapping across a PipeWire restart, cards dropped only after the grace
// period, reconnection with backoff, and no thread of its own.
#include <dirent.h>
#include <gtest/gtest.h>

#include "driverd/pw/PwSession.h"
#include "pw/PwTestSupport.h"
#include "support/pipewire/PipeWireTest.h"

namespace {

using zeltest::Pump;
using zeltest::SessionLog;
using Strings = std::vector<std::string>;

class PwSessionTest : public zeltest::PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        stack->UseInThisProcess();
    }
};

int Threads() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

TEST_F(PwSessionTest, ReportsEachCardOncePerPlugAndUnplug) {
    SessionLog log;
    driverd::PwSession session(log);
    // libpipewire's context keeps one data-loop thread of its own, idle without local
    // nodes; the session adds none, whatever happens on the server.
    const int threadsBefore = Threads();
    ASSERT_TRUE(Pump(session, [&] { return log.Has("connected"); })) << stack->Logs();
    EXPECT_EQ(log.events, (Strings{"appeared 7", "connected"}));
    EXPECT_EQ(session.Cards(), std::vector<int>{7});
    ASSERT_EQ(session.Nodes(7).size(), 2u);
    for (const driverd::PwNode* node : session.Nodes(7)) {
        EXPECT_EQ(node->props.at("device.bus"), "usb");
        EXPECT_NE(node->proxy, nullptr);
    }
    EXPECT_FALSE(session.ServerVersion().empty());

    // Card 8's two nodes come one by one; the owner hears of the card once.
    zeltest::FakeUsbCard second;
    second.number = 8;
    second.serial = "ZF0002";
    stack->Plug(second);
    ASSERT_TRUE(Pump(session, [&] { return log.Has("appeared 8"); }));
    EXPECT_EQ(session.Nodes(8).size(), 2u);
    stack->Unplug(8);
    ASSERT_TRUE(Pump(session, [&] { return log.Has("gone 8"); }));
    EXPECT_EQ(log.events, (Strings{"appeared 7", "connected", "appeared 8", "gone 8"}));
    EXPECT_EQ(session.Cards(), std::vector<int>{7});
    EXPECT_TRUE(session.Nodes(8).empty());
    EXPECT_EQ(Threads(), threadsBefore);
}

TEST_F(PwSessionTest, CountsProAudioClients) {
    struct : SessionLog {
        std::vector<int> counts;
        void JackClientsChanged(int count) override { counts.push_back(count); }
    } log;
    driverd::PwSession session(log);
    ASSERT_TRUE(Pump(session, [&] { return log.Has("connected"); })) << stack->Logs();
    EXPECT_EQ(session.JackClients(), 0);
    // A node as a pro-audio client's library makes it; a plain one beside it.
    for (const char* api : {"jack", "pipewire"})
        ASSERT_EQ(stack
                      ->Run({"pw-cli", "create-node", "adapter",
                             std::string("{ factory.name = support.null-audio-sink node.name = "
                                         "client-") +
                                 api + " client.api = " + api +
                                 " media.class = Audio/Sink object.linger = true }"})
                      .exitCode,
                  0);
    ASSERT_TRUE(Pump(session, [&] { return log.counts == std::vector<int>{1}; }))
        << testing::PrintToString(log.counts) << session.JackClients();
    ASSERT_TRUE(zeltest::RoundTrip(session));
    EXPECT_EQ(session.JackClients(), 1);
    EXPECT_TRUE(session.Nodes(-1).empty());
    for (const nlohmann::json& object : stack->Dump())
        if (object.value("info", nlohmann::json::object())
                .value("props", nlohmann::json::object())
                .value("node.name", "") == "client-jack")
            stack->Run({"pw-cli", "destroy", std::to_string(object.value("id", 0u))});
    ASSERT_TRUE(Pump(session, [&] { return log.counts == std::vector<int>{1, 0}; }));
    EXPECT_EQ(session.Cards(), std::vector<int>{7});
}

TEST_F(PwSessionTest, KeepsCardsThroughAPipeWireRestart) {
    SessionLog log;
    driverd::PwSession session(log);
    ASSERT_TRUE(Pump(session, [&] { return log.Has("connected"); })) << stack->Logs();
    stack->KillPipeWire();  // comes back with card 7's nodes re-created
    ASSERT_TRUE(Pump(session, [&] {
        return log.Has("reconnected") && session.Nodes(7).size() == 2;
    })) << stack->Logs();
    ASSERT_TRUE(zeltest::RoundTrip(session));
    EXPECT_EQ(log.events, (Strings{"appeared 7", "connected", "disconnected", "reconnected"}));
    EXPECT_EQ(session.Cards(), std::vector<int>{7});
    EXPECT_TRUE(session.IsConnected());
}

TEST_F(PwSessionTest, DropsCardsAfterTheGracePeriodAndReconnectsLater) {
    SessionLog log;
    driverd::PwSession::Options options;
    options.grace = std::chrono::milliseconds(50);
    options.retryMost = std::chrono::milliseconds(200);
    driverd::PwSession session(log, options);
    ASSERT_TRUE(Pump(session, [&] { return log.Has("connected"); })) << stack->Logs();
    stack->Stop();
    ASSERT_TRUE(Pump(session, [&] { return log.Has("gone 7"); }));
    EXPECT_FALSE(session.IsConnected());
    EXPECT_TRUE(session.Cards().empty());
    // Retries go on while nothing answers; the stack's return is found.
    stack->Start();
    ASSERT_TRUE(Pump(session, [&] { return log.Has("reconnected"); })) << stack->Logs();
    // The card list is complete when the owner hears of the reconnection.
    EXPECT_EQ(log.events, (Strings{"appeared 7", "connected", "disconnected", "gone 7",
                                   "appeared 7", "reconnected"}));
}

TEST_F(PwSessionTest, StartsWithoutPipeWireAndConnectsWhenItComes) {
    stack->Stop();
    SessionLog log;
    driverd::PwSession::Options options;
    options.retryMost = std::chrono::milliseconds(200);
    driverd::PwSession session(log, options);
    EXPECT_FALSE(session.IsConnected());
    EXPECT_FALSE(session.Sync([](int) {}));
    stack->Start();
    ASSERT_TRUE(Pump(session, [&] { return log.Has("appeared 7"); })) << stack->Logs();
    EXPECT_EQ(log.events, (Strings{"appeared 7", "connected"}));
}

}  // namespace
