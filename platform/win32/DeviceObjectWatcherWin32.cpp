// Win32 backend of the device object watcher: the kernel driver's device object comes
// with its device interface, whose arrival the device interface watcher reports, so
// there is nothing of its own to watch.
#include "platform/DeviceObjectWatcher.h"

namespace platform {

struct DeviceObjectWatcher::Impl {};

DeviceObjectWatcher::DeviceObjectWatcher() = default;
DeviceObjectWatcher::~DeviceObjectWatcher() = default;

bool DeviceObjectWatcher::Watch(const char*) { return false; }

void DeviceObjectWatcher::Stop() { m_impl.reset(); }

std::intptr_t DeviceObjectWatcher::WaitHandle() const { return -1; }

bool DeviceObjectWatcher::TakeAppeared() { return false; }

}  // namespace platform
