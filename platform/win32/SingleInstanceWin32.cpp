// Win32 backend of the single-instance lock: a named mutex.
#include <windows.h>

#include <string>

#include "platform/SingleInstance.h"

namespace platform {

// A named mutex, created owned; the system closes it with the process.
std::unique_ptr<SingleInstanceLock> SingleInstanceLock::Create(const std::string& name,
                                                               bool* alreadyHeld,
                                                               std::string* error) {
    if (alreadyHeld) *alreadyHeld = false;
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    if (!mutex) {
        if (error) *error = name + ": CreateMutex failed, error " + std::to_string(GetLastError());
        return nullptr;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (alreadyHeld) *alreadyHeld = true;
        CloseHandle(mutex);
        return nullptr;
    }
    return std::unique_ptr<SingleInstanceLock>(
        new SingleInstanceLock(reinterpret_cast<std::intptr_t>(mutex)));
}

// A mutex that does not exist yet can be created; one that exists but cannot be opened
// belongs to someone this process may not reach.
bool SingleInstanceLock::Reachable(const std::string& name, std::string* error) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    if (mutex) {
        CloseHandle(mutex);
        return true;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;
    if (error) *error = name + ": OpenMutex failed, error " + std::to_string(code);
    return false;
}

SingleInstanceLock::~SingleInstanceLock() { CloseHandle(reinterpret_cast<HANDLE>(m_handle)); }

}  // namespace platform
