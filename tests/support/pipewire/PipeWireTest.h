// A GoogleTest base for tests that need the private PipeWire stack: skips when one of its
// programs is missing on a developer's machine, and fails instead under scripts/test
// (ZEL_E2E_TOOLS_REQUIRED=1), which installs them all. The stack is started with card 7
// plugged; `stack` is the fixture.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "support/WaitUntil.h"
#include "support/pipewire/PipeWireFixture.h"

namespace zeltest {

// Waits on the daemons and the stack, whose conditions mostly run a program to check:
// a coarser interval than in-process waits, and a deadline that only ends a test that
// would hang (PipeWire may take seconds to come back on a loaded machine).
inline bool WaitForStack(const std::function<bool()>& done,
                         std::chrono::milliseconds deadline = std::chrono::seconds(20),
                         std::chrono::milliseconds interval = std::chrono::milliseconds(20)) {
    return WaitUntil(done, deadline, interval);
}

class PipeWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = PipeWireFixture::MissingTool();
        if (!missing.empty()) {
            const char* required = std::getenv("ZEL_E2E_TOOLS_REQUIRED");
            if (required && std::string(required) == "1")
                FAIL() << missing << " is missing; scripts/setup test installs it";
            GTEST_SKIP() << missing << " is not installed (scripts/setup test installs it)";
        }
        stack = std::make_unique<PipeWireFixture>();
        stack->Plug(FakeUsbCard{});
        stack->Start();
    }
    void TearDown() override { stack.reset(); }

    std::unique_ptr<PipeWireFixture> stack;
};

}  // namespace zeltest
