// Starts a second process of the tests (Peer.cpp, or a built program) and waits for it.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace wintest {

class PeerProcess {
public:
    // Runs `program` (zel_win32_peer.exe unless named), found next to the test program,
    // with `arguments`.
    explicit PeerProcess(const std::string& arguments,
                         const std::string& program = "zel_win32_peer.exe") {
        const std::string path = BesideSelf(program);
        std::string commandLine = "\"" + path + "\" " + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &m_info)) {
            CloseHandle(m_info.hThread);
            m_started = true;
        }
    }
    ~PeerProcess() {
        if (!m_started) return;
        if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_info.hProcess, 1);
        CloseHandle(m_info.hProcess);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Started() const { return m_started; }
    DWORD Id() const { return m_info.dwProcessId; }
    bool Ended() const {
        return m_started && WaitForSingleObject(m_info.hProcess, 0) == WAIT_OBJECT_0;
    }

    // The exit code, or -1 when it does not end within a minute.
    int Wait() {
        if (!m_started || WaitForSingleObject(m_info.hProcess, 60000) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_info.hProcess, &code);
        return static_cast<int>(code);
    }

    // Ends the process the way a crash would: nothing of its own runs.
    void Kill() {
        TerminateProcess(m_info.hProcess, 9);
        WaitForSingleObject(m_info.hProcess, 60000);
    }

    // The file `name` in the test program's own directory.
    static std::string BesideSelf(const std::string& name) {
        char self[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
        const std::string path(self, length);
        return path.substr(0, path.find_last_of("\\/") + 1) + name;
    }

private:
    PROCESS_INFORMATION m_info{};
    bool m_started = false;
};

// Dispatches this thread's window messages until `handle` is signalled, for at most a
// minute (a bound for a broken run, not a timing expectation). True when signalled.
inline bool PumpUntilSignalled(HANDLE handle) {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (GetTickCount64() < deadline) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) return true;
        MsgWaitForMultipleObjects(1, &handle, FALSE, 100, QS_ALLINPUT);
    }
    return false;
}

}  // namespace wintest
