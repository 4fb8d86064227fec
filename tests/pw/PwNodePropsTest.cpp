// Per-node parameters: the headroom written to every node of the card and read back,
// and the rate a running node of the card follows.
#include <gtest/gtest.h>

#include <vector>

#include "driverd/pw/PwNodeProps.h"
#include "driverd/pw/PwSettings.h"
#include "pw/PwTestSupport.h"
#include "support/pipewire/PipeWireTest.h"

namespace {

using zeltest::Pump;

class PwNodePropsTest : public zeltest::PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        // If the base SetUp skipped or failed, the stack is not used. The members stay null, and
        // resetting them in TearDown is harmless.
        if (IsSkipped() || HasFailure()) return;
        stack->UseInThisProcess();
        session = std::make_unique<driverd::PwSession>(log);
        params = std::make_unique<driverd::PwNodeProps>(
            *session, [this](std::uint32_t node) { changed.push_back(node); });
        ASSERT_TRUE(Pump(*session, [&] { return log.Has("connected"); })) << stack->Logs();
    }
    void TearDown() override {
        params.reset();
        session.reset();
        PipeWireTest::TearDown();
    }

    zeltest::SessionLog log;
    std::unique_ptr<driverd::PwSession> session;
    std::unique_ptr<driverd::PwNodeProps> params;
    std::vector<std::uint32_t> changed;
};

TEST_F(PwNodePropsTest, HeadroomReachesEveryNodeOfTheCard) {
    // The stack has only card 7, so card 9 has no nodes to write to and SetHeadroom returns false.
    EXPECT_FALSE(params->SetHeadroom(9, 256)) << "no such card";
    // Writing 256 and then 0 shows that a later write replaces the earlier one. Pump repeats the
    // check until every node of card 7 reports the value just written.
    for (std::uint32_t frames : {256u, 0u}) {
        ASSERT_TRUE(params->SetHeadroom(7, frames));
        ASSERT_TRUE(Pump(*session, [&] {
            for (const driverd::PwNode* node : session->Nodes(7))
                if (params->Headroom(node->id) != frames) return false;
            return true;
        })) << frames;
    }
    EXPECT_FALSE(changed.empty());
}

// A card's nodes made after the write (a session manager may make them one after the
// other, or anew) get its headroom too, until the card is forgotten.
TEST_F(PwNodePropsTest, HeadroomAlsoReachesTheCardsNodesMadeLater) {
    // True only when card 7 has both of its nodes and check accepts the headroom each one reports,
    // so a half-replugged card never passes.
    const auto reported = [&](auto&& check) {
        const std::vector<const driverd::PwNode*> nodes = session->Nodes(7);
        if (nodes.size() != 2) return false;
        for (const driverd::PwNode* node : nodes)
            if (!check(params->Headroom(node->id))) return false;
        return true;
    };
    // Plugging again only after the old nodes are gone ensures the later checks look at newly made
    // nodes.
    const auto replug = [&] {
        stack->Unplug(7);
        ASSERT_TRUE(Pump(*session, [&] { return session->Nodes(7).empty(); }));
        stack->Plug(zeltest::FakeUsbCard{});
    };
    ASSERT_TRUE(params->SetHeadroom(7, 256));
    replug();
    EXPECT_TRUE(Pump(*session, [&] {
        return reported([](std::optional<std::uint32_t> frames) { return frames == 256u; });
    }));

    // After Forget, the new nodes must still report some headroom, but not 256.
    params->Forget(7);
    replug();
    ASSERT_TRUE(Pump(*session, [&] {
        return reported([](std::optional<std::uint32_t> frames) { return frames.has_value(); });
    }));
    EXPECT_TRUE(reported([](std::optional<std::uint32_t> frames) { return frames != 256u; }));
}

TEST_F(PwNodePropsTest, RateIsThatOfTheCardsRunningNode) {
    // With no running node, Rate reports 0.
    EXPECT_EQ(params->Rate(7), 0u) << "nothing runs yet";
    stack->StartStreaming(7);
    ASSERT_TRUE(Pump(*session, [&] { return params->Rate(7) == 48000; })) << params->Rate(7);
    driverd::PwSettings settings(*session, nullptr);
    ASSERT_TRUE(Pump(*session, [&] { return settings.Available(); }));
    // The forced rate goes through the settings metadata. Rate must follow it because it reads the
    // running node's rate.
    settings.Write("clock.force-rate", "96000", [](int) {});
    EXPECT_TRUE(Pump(*session, [&] { return params->Rate(7) == 96000; })) << params->Rate(7);
    stack->StopStreaming(7);
    EXPECT_TRUE(Pump(*session, [&] { return params->Rate(7) == 0; }));
}

}  // namespace
