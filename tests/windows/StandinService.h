// Installs the stand-in kernel driver (standin/) as a demand-start service in the wine
// prefix and starts it, for the tests that talk to it.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace wintest {

constexpr const char* kService = "ZelStandin";

// Installs the stand-in as a demand-start kernel driver service and starts it; several
// test processes may do this at once. Empty on success, else what failed.
inline std::string StartStandin() {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    path = path.substr(0, path.find_last_of("\\/") + 1) + "zel_standin.sys";

    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return "OpenSCManager: " + std::to_string(GetLastError());
    SC_HANDLE service =
        CreateServiceA(manager, kService, kService, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr,
                       nullptr, nullptr, nullptr);
    if (!service && GetLastError() == ERROR_SERVICE_EXISTS)
        service = OpenServiceA(manager, kService, SERVICE_ALL_ACCESS);
    std::string error;
    if (!service) {
        error = "CreateService: " + std::to_string(GetLastError());
    } else {
        if (!StartServiceA(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
            error = "StartService: " + std::to_string(GetLastError());
        // Another test process may have started it a moment ago: wait until it runs.
        SERVICE_STATUS status{};
        for (int i = 0; error.empty() && i < 600; ++i) {
            if (!QueryServiceStatus(service, &status))
                error = "QueryServiceStatus: " + std::to_string(GetLastError());
            else if (status.dwCurrentState == SERVICE_RUNNING)
                break;
            else if (status.dwCurrentState == SERVICE_STOPPED && i > 50)
                error = "the stand-in driver stopped";
            Sleep(100);
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return error;
}

}  // namespace wintest
