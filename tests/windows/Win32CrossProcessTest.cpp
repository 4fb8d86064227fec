// The Win32 backend between processes: the single-instance lock and the channel by
// which a later instance reaches the running one.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "PeerProcess.h"
#include "platform/InstanceChannel.h"
#include "platform/SingleInstance.h"

namespace {

using platform::InstanceRequest;
using wintest::PeerProcess;

// Names of this process's own, so that tests running at the same time never meet.
std::string UniqueName(const char* what) {
    return std::string("zel-test-") + what + "-" + std::to_string(GetCurrentProcessId());
}

TEST(Win32SingleInstanceLock, HeldByAnotherProcessUntilItLetsGoOrIsKilled) {
    const std::string name = UniqueName("lock");
    const HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, (name + "-ready").c_str());
    const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, (name + "-release").c_str());
    ASSERT_TRUE(ready && release);
    bool alreadyHeld = false;

    {  // held, then released by its holder
        PeerProcess holder("lock " + name);
        ASSERT_TRUE(holder.Started());
        ASSERT_EQ(WaitForSingleObject(ready, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_EQ(platform::SingleInstanceLock::Create(name, &alreadyHeld), nullptr);
        EXPECT_TRUE(alreadyHeld);
        SetEvent(release);
        EXPECT_EQ(holder.Wait(), 0);
        ResetEvent(release);
        auto lock = platform::SingleInstanceLock::Create(name, &alreadyHeld);
        EXPECT_NE(lock, nullptr);
        EXPECT_FALSE(alreadyHeld);
    }
    {  // held, then its holder is killed
        PeerProcess holder("lock " + name);
        ASSERT_EQ(WaitForSingleObject(ready, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_EQ(platform::SingleInstanceLock::Create(name, &alreadyHeld), nullptr);
        EXPECT_TRUE(alreadyHeld);
        holder.Kill();
        EXPECT_NE(platform::SingleInstanceLock::Create(name, &alreadyHeld), nullptr);
        EXPECT_FALSE(alreadyHeld);
    }
    {  // and a holder of our own makes another process's attempt fail
        auto lock = platform::SingleInstanceLock::Create(name, &alreadyHeld);
        ASSERT_NE(lock, nullptr);
        PeerProcess other("lock " + name);
        EXPECT_EQ(other.Wait(), 2);
    }
    CloseHandle(ready);
    CloseHandle(release);
}

TEST(Win32InstanceChannel, RequestsOfALaterProcessArriveAtTheRunningOne) {
    const std::string title = UniqueName("title");
    // The frame carries the same title; the later instance must not take it for the
    // channel.
    const HWND frame = CreateWindowExA(0, "STATIC", title.c_str(), WS_OVERLAPPED, 0, 0, 10, 10,
                                       nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(PeerProcess("post " + title + " exit").Wait(), 3);  // nobody listens yet

    auto listener = platform::InstanceListener::Create(title);
    ASSERT_NE(listener, nullptr);
    const HANDLE pending = reinterpret_cast<HANDLE>(listener->WaitHandle());

    struct Case {
        const char* option;
        InstanceRequest request;
    };
    const Case cases[] = {
        {"exit", InstanceRequest::Quit},
        {"asio", InstanceRequest::SelectSettings},
        {"activate", InstanceRequest::Activate},
    };
    for (const Case& c : cases) {
        PeerProcess later("post " + title + " " + c.option);
        EXPECT_EQ(later.Wait(), 0) << c.option;
        ASSERT_TRUE(wintest::PumpUntilSignalled(pending)) << c.option;
        EXPECT_EQ(listener->TakeRequests(), std::vector<InstanceRequest>{c.request}) << c.option;
        EXPECT_EQ(WaitForSingleObject(pending, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }

    // Other messages to the channel's window are no requests.
    const HWND channel = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, title.c_str());
    ASSERT_NE(channel, nullptr);
    SendMessageA(channel, WM_COMMAND, 32772, 0);
    SendMessageA(channel, WM_COMMAND, 32773, 1);
    SendMessageA(channel, WM_APP + 2, 0, 0);
    EXPECT_TRUE(listener->TakeRequests().empty());

    listener.reset();
    EXPECT_EQ(PeerProcess("post " + title + " asio").Wait(), 3);  // gone with its owner
    DestroyWindow(frame);
}

}  // namespace
