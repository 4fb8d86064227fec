// Tells when the driver's control device object may have become available, so that a
// panel that found no driver (or one that refused) connects as soon as it appears,
// without polling. POSIX: inotify on the runtime directory for the driver's socket being
// created. Win32: nothing to watch (the device interface arrival announces the driver).
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class DeviceObjectWatcher {
public:
    DeviceObjectWatcher();
    ~DeviceObjectWatcher();
    DeviceObjectWatcher(const DeviceObjectWatcher&) = delete;
    DeviceObjectWatcher& operator=(const DeviceObjectWatcher&) = delete;

    // Watches for the object `name` (as passed to OpenDevice). False when the system
    // refuses or the backend has nothing to watch; watching again drops the earlier watch.
    bool Watch(const char* name);
    void Stop();

    // POSIX: a descriptor that is readable while events are pending; -1 while not watching.
    std::intptr_t WaitHandle() const;

    // Consumes the pending events; true when the object was created (or moved into
    // place) since the last call. Never blocks.
    bool TakeAppeared();

private:
    struct Impl;  // defined by the backend
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
