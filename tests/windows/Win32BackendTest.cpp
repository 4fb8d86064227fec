// The Win32 backend within one process: device I/O without a driver, events signalled
// through their native handle, and the device-interface watcher's window.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first
#include <dbt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "driver/ZivuUsbDriver.h"
#include "platform/DeviceInterfaceWatcher.h"
#include "platform/DeviceIo.h"
#include "platform/Event.h"

namespace {

// Each bad name must fail with the same system error both through platform::OpenDevice and through
// CZivuUsbDriver::Open.
TEST(Win32DeviceIo, FailsWithTheSystemsErrorAndLeavesTheHandleNull) {
    const std::string overLong(400, 'x');
    struct Case {
        const char* name;
        std::uint32_t status;
    };
    const Case cases[] = {
        {"{00000000-0000-0000-0000-000000000000}", ERROR_FILE_NOT_FOUND},
        {nullptr, ERROR_INVALID_PARAMETER},
        // Cut to fit, it would name another object.
        {overLong.c_str(), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        // The label is cut to 40 characters so the 400-character name does not flood the failure
        // output, and a null name prints as "(null)".
        const std::string label = c.name ? std::string(c.name).substr(0, 40) : "(null)";
        // Seeded with a non-null value, so the check below proves OpenDevice writes null on
        // failure.
        platform::DeviceHandle handle = reinterpret_cast<platform::DeviceHandle>(1);
        EXPECT_EQ(platform::OpenDevice(c.name, &handle), c.status) << label;
        EXPECT_EQ(handle, nullptr) << label;
        CZivuUsbDriver driver;
        EXPECT_EQ(driver.Open(c.name), c.status) << label;
        EXPECT_FALSE(driver.IsOpen()) << label;
    }
    std::uint32_t out = 0;
    // Control on a null handle reports the system's invalid-handle error.
    EXPECT_EQ(platform::DeviceControl(nullptr, 0, nullptr, 0, &out, sizeof out),
              static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
    platform::CloseDevice(nullptr);  // harmless
}

// A driver signals the event by its handle, from another context than the waiter's.
TEST(Win32Event, WakesAWaiterWhenSignalledThroughItsNativeHandle) {
    platform::Event stop, driver;
    ASSERT_TRUE(driver.Valid());
    std::thread signaller(
        [handle = driver.NativeHandle()] { SetEvent(reinterpret_cast<HANDLE>(handle)); });
    // WaitForAny returns the index of the signalled event in its list, so 1 means the driver
    // event.
    EXPECT_EQ(platform::WaitForAny({&stop, &driver}, platform::kInfinite), 1);
    signaller.join();
    // A zero-timeout wait times out, so the first wait left the event unsignalled.
    EXPECT_EQ(platform::WaitForAny({&stop, &driver}, 0), platform::kWaitTimeout);
}

// What the system sends on plug and unplug, delivered to the watcher's message-only
// window as the thread's message loop would.
TEST(Win32DeviceInterfaceWatcher, QueuesArrivalAndRemovalAndSignalsItsHandle) {
    platform::DeviceInterfaceWatcher watcher;
    // A string that is not an interface class is refused.
    EXPECT_FALSE(watcher.Register("not a class"));
    ASSERT_TRUE(watcher.Register(ZIVU_INTERFACE_CLASS));
    // The watcher's window is found by its class name among the message-only windows.
    const HWND window = FindWindowExA(HWND_MESSAGE, nullptr, "ZelDeviceInterfaceWatcher", nullptr);
    ASSERT_NE(window, nullptr);
    const HANDLE pending = reinterpret_cast<HANDLE>(watcher.WaitHandle());
    // Nothing is pending before any message arrives.
    EXPECT_EQ(WaitForSingleObject(pending, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    const char* name = "\\\\?\\USB#VID_1234&PID_0001#1#{9c16e615-a7ac-458f-819f-718a8a11ef08}";
    alignas(DEV_BROADCAST_DEVICEINTERFACE_A) char
        buffer[sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) + 128]{};
    auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(buffer);
    // The struct already holds one char of dbcc_name, so this size also covers the name's
    // terminator; the 128 spare bytes give the name room.
    broadcast->dbcc_size = static_cast<DWORD>(sizeof *broadcast + std::strlen(name));
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::strcpy(broadcast->dbcc_name, name);
    // SendMessageA runs the window procedure on this same thread before returning, so both events
    // are queued before the checks below.
    SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(broadcast));
    SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
                 reinterpret_cast<LPARAM>(broadcast));
    // A header of another device type carries no name and is still queued, with an empty one.
    DEV_BROADCAST_HDR volume{sizeof volume, DBT_DEVTYP_VOLUME, 0};
    SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));

    EXPECT_EQ(WaitForSingleObject(pending, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    const std::vector<platform::DeviceInterfaceEvent> expected = {
        {platform::kDeviceArrival, name},
        {platform::kDeviceRemoveComplete, name},
        {platform::kDeviceArrival, ""},  // not a device interface: no name
    };
    // ReadEvents hands back events in arrival order and empties the queue, which also clears the
    // handle, as the next two checks show.
    EXPECT_EQ(watcher.ReadEvents(), expected);
    EXPECT_EQ(WaitForSingleObject(pending, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(watcher.ReadEvents().empty());

    // Unregister gives back -1 as the wait handle and destroys the window.
    watcher.Unregister();
    EXPECT_EQ(watcher.WaitHandle(), -1);
    EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, "ZelDeviceInterfaceWatcher", nullptr), nullptr);
}

}  // namespace
