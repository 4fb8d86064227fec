// The settings metadata: writes answered after the server took them, outside writes
// reported, nothing kept across a PipeWire restart, no answer without a server.
#include <gtest/gtest.h>

#include <cerrno>

#include "driverd/pw/PwSettings.h"
#include "pw/PwTestSupport.h"
#include "support/pipewire/PipeWireTest.h"

namespace {

using zeltest::Pump;

class PwSettingsTest : public zeltest::PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        stack->UseInThisProcess();
        session = std::make_unique<driverd::PwSession>(log);
        settings = std::make_unique<driverd::PwSettings>(
            *session, [this](const std::string& key) { outside.push_back(key); });
        // Every test starts with the settings metadata already bound.
        ASSERT_TRUE(Pump(*session, [&] { return settings->Available(); })) << stack->Logs();
    }
    void TearDown() override {
        settings.reset();
        session.reset();
        PipeWireTest::TearDown();
    }
    // result starts at 1, which neither success (0) nor a negative errno such as -ENOTCONN can be.
    // Pump therefore stops on the first answer. If no answer arrives, 1 is returned and the
    // caller's check fails.
    int Write(const std::string& key, const std::string& value) {
        int result = 1;
        settings->Write(key, value, [&](int error) { result = error; });
        Pump(*session, [&] { return result != 1; });
        return result;
    }
    // Reads the metadata through pw-metadata, so values are checked as the server holds them, not
    // only as PwSettings reports them.
    std::string Metadata() const { return stack->Run({"pw-metadata", "-n", "settings"}).out; }

    zeltest::SessionLog log;
    std::unique_ptr<driverd::PwSession> session;
    std::unique_ptr<driverd::PwSettings> settings;
    std::vector<std::string> outside;
};

TEST_F(PwSettingsTest, WritesAreAnsweredOnceTheServerHasThem) {
    // Before any write, a fresh server reports force-rate as "0".
    EXPECT_EQ(settings->Read("clock.force-rate").value_or(""), "0");
    for (const auto& [key, value] : {std::pair{"clock.force-rate", "96000"},
                                     {"clock.force-quantum", "256"},
                                     {"clock.max-quantum", "2048"}}) {
        EXPECT_EQ(Write(key, value), 0) << key;
        EXPECT_EQ(settings->Read(key).value_or(""), value);
        // Looks for the 'key' value:'value' form in pw-metadata's output, which shows the server
        // itself stored the write.
        EXPECT_NE(Metadata().find(std::string("'") + key + "' value:'" + value + "'"),
                  std::string::npos)
            << Metadata();
    }
    EXPECT_TRUE(outside.empty()) << "the daemon's own writes are no outside change";
}

TEST_F(PwSettingsTest, ReportsWritesByOtherPrograms) {
    // pw-metadata writes subject 0 as another program would, so PwSettings must report the key
    // through the outside-change callback.
    stack->Run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "512"});
    ASSERT_TRUE(Pump(*session, [&] { return !outside.empty(); }));
    EXPECT_EQ(outside, std::vector<std::string>{"clock.force-quantum"});
    EXPECT_EQ(settings->Read("clock.force-quantum").value_or(""), "512");
}

TEST_F(PwSettingsTest, ForgetsValuesWhenPipeWireGoesAndRefusesWritesMeanwhile) {
    ASSERT_EQ(Write("clock.force-rate", "96000"), 0);
    stack->Stop();
    ASSERT_TRUE(Pump(*session, [&] { return log.Has("disconnected"); }));
    EXPECT_FALSE(settings->Available());
    // With no server, Write still answers, with -ENOTCONN rather than never.
    EXPECT_EQ(Write("clock.force-rate", "48000"), -ENOTCONN);
    stack->Start();
    ASSERT_TRUE(Pump(*session, [&] { return settings->Available(); })) << stack->Logs();
    // A fresh server knows nothing of the old value: the owner re-applies it.
    EXPECT_EQ(settings->Read("clock.force-rate").value_or(""), "0");
    EXPECT_TRUE(outside.empty());
}

}  // namespace
