// A second process for the Win32 backend's tests: it takes the single-instance lock or
// posts a request to the running instance, the way a later start of the panel does.
//   zel_win32_peer lock <name>            take the lock, signal "<name>-ready", wait
//                                         for "<name>-release", then let go
//   zel_win32_peer post <title> <request> Find and Post: exit, asio or activate
// Exit codes: 0 done, 2 lock taken by another, 3 no running instance, 4 not delivered,
// 5 bad arguments.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/InstanceChannel.h"
#include "platform/SingleInstance.h"

namespace {

int HoldLock(const std::string& name) {
    bool alreadyHeld = false;
    auto lock = platform::SingleInstanceLock::Create(name, &alreadyHeld);
    if (!lock) return 2;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (name + "-ready").c_str());
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, (name + "-release").c_str());
    if (!ready || !release) return 5;
    SetEvent(ready);
    WaitForSingleObject(release, 60000);  // bounded, should the test die first
    return 0;
}

int PostRequest(const std::string& title, const std::string& what) {
    platform::InstanceRequest request;
    if (what == "exit")
        request = platform::InstanceRequest::Quit;
    else if (what == "asio")
        request = platform::InstanceRequest::SelectSettings;
    else if (what == "activate")
        request = platform::InstanceRequest::Activate;
    else
        return 5;
    auto running = platform::RunningInstance::Find(title);
    if (!running) return 3;
    return running->Post(request) ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lock" && argc == 3) return HoldLock(argv[2]);
    if (mode == "post" && argc == 4) return PostRequest(argv[2], argv[3]);
    return 5;
}
