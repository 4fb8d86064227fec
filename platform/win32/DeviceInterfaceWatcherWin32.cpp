// Win32 backend of the device-interface watcher: a message-only window registered for
// the class's device interface events, which queues each WM_DEVICECHANGE as an event.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first
#include <dbt.h>

#include <cstdio>
#include <optional>

#include "platform/DeviceInterfaceWatcher.h"
#include "platform/win32/MessageWindowQueue.h"

namespace platform {

namespace {

// Every Register call registers this class again, which is tolerated, so several watchers share
// it.
constexpr const char* kWindowClass = "ZelDeviceInterfaceWatcher";

// Reads the bare 8-4-4-4-12 hex form, without braces, and splits the last two groups into the
// eight Data4 bytes. Fewer than 11 fields, as from a leading brace or a short group, returns false
// and leaves guid untouched.
bool ParseGuid(const char* text, GUID& guid) {
    unsigned long data1 = 0;
    unsigned int data2 = 0, data3 = 0, bytes[8] = {};
    int fields = std::sscanf(text, "%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &data1, &data2, &data3,
                             &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5],
                             &bytes[6], &bytes[7]);
    if (fields != 11) return false;
    guid.Data1 = data1;
    guid.Data2 = static_cast<unsigned short>(data2);
    guid.Data3 = static_cast<unsigned short>(data3);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<unsigned char>(bytes[i]);
    return true;
}

// Every WM_DEVICECHANGE is an event; only a device interface carries a name.
std::optional<DeviceInterfaceEvent> DecodeDeviceChange(HWND, UINT message, WPARAM wParam,
                                                       LPARAM lParam) {
    if (message != WM_DEVICECHANGE) return std::nullopt;
    DeviceInterfaceEvent event;
    // wParam is the notification code itself, such as arrival or removal, passed on unchanged.
    event.type = static_cast<std::uint32_t>(wParam);
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    // Some notifications come with no broadcast header (lParam zero); those events get no name
    // from here.
    if (header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
        event.name = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(header)->dbcc_name;
    return event;
}

}  // namespace

struct DeviceInterfaceWatcher::Impl {
    MessageWindowQueue<DeviceInterfaceEvent> window{&DecodeDeviceChange};
    HDEVNOTIFY registration = nullptr;

    // Unregistered before the window goes.
    ~Impl() {
        if (registration) UnregisterDeviceNotification(registration);
    }
};

DeviceInterfaceWatcher::DeviceInterfaceWatcher() = default;
DeviceInterfaceWatcher::~DeviceInterfaceWatcher() = default;

bool DeviceInterfaceWatcher::Register(const char* interfaceClass) {
    // A watcher holds one registration at a time: the old one goes first, so any failure below
    // leaves the watcher unregistered.
    Unregister();
    GUID guid{};
    if (!interfaceClass || !ParseGuid(interfaceClass, guid)) return false;

    // Built apart and moved in only once complete; on an early return its destructor undoes
    // whatever part had succeeded.
    auto impl = std::make_unique<Impl>();
    if (!impl->window.Create(kWindowClass, "")) return false;

    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = guid;
    // The filter asks for events of this interface class only, delivered to the message-only
    // window's procedure.
    impl->registration =
        RegisterDeviceNotificationA(impl->window.Window(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!impl->registration) return false;
    m_impl = std::move(impl);
    return true;
}

void DeviceInterfaceWatcher::Unregister() { m_impl.reset(); }

bool DeviceInterfaceWatcher::IsRegistered() const { return m_impl != nullptr; }

std::intptr_t DeviceInterfaceWatcher::WaitHandle() const {
    // -1 when not registered; WaitForAnyOrHangUp skips -1 connections.
    return m_impl ? m_impl->window.WaitHandle() : -1;
}

std::vector<DeviceInterfaceEvent> DeviceInterfaceWatcher::ReadEvents() {
    return m_impl ? m_impl->window.Take() : std::vector<DeviceInterfaceEvent>{};
}

}  // namespace platform
