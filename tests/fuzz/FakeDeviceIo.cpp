#include "FakeDeviceIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "FuzzInput.h"
#include "platform/DeviceIo.h"
#include "wire/ZivuUsbRecords.h"

namespace platform {

struct DeviceConnection {
    std::uint32_t broken = 0;  // like the socket backend: set by a time-out or a hang-up
};

}  // namespace platform

namespace {

FuzzInput g_replies(nullptr, 0);
bool g_goodVersion = false;
platform::DeviceConnection g_connection;

constexpr std::uint32_t kFailures[] = {
    ENOENT, ETIMEDOUT, ENODEV, EINVAL, ZIVU_STATUS_STREAMING, ZIVU_STATUS_NOT_OPEN};

}  // namespace

namespace fuzzio {

void SetReplies(const std::uint8_t* data, std::size_t size, bool goodVersion) {
    g_replies = FuzzInput(data, size);
    g_goodVersion = goodVersion;
}

}  // namespace fuzzio

namespace platform {

std::uint32_t OpenDevice(const char*, DeviceHandle* handle) {
    g_connection.broken = 0;
    *handle = &g_connection;
    return 0;
}

std::uint32_t DeviceControl(DeviceHandle handle, std::uint32_t code, const void*, std::uint32_t,
                            void* out, std::uint32_t outSize, const Event*) {
    if (handle != &g_connection) return EBADF;
    if (handle->broken) return handle->broken;
    if (code == IOCTL_GET_DRIVER_VERSION && g_goodVersion && outSize >= 2) {
        const std::uint8_t version[2] = {ZIVU_INTERFACE_MAJOR, 0};
        std::memcpy(out, version, sizeof version);
        return 0;
    }
    if (g_replies.Empty()) return EIO;
    const auto status = g_replies.Take<std::uint8_t>();
    const auto length = g_replies.Take<std::uint16_t>();
    if (status >= 0xF0) {
        const std::uint32_t failure = kFailures[(status - 0xF0) % std::size(kFailures)];
        if (failure == ETIMEDOUT || failure == ECONNRESET || failure == EPIPE)
            handle->broken = failure;
        return failure;
    }
    // Taken in full from the input, handed out only as far as the caller's buffer goes.
    std::uint8_t reply[65536];
    const std::size_t got = g_replies.TakeInto(reply, length);
    if (out) std::memcpy(out, reply, std::min<std::size_t>(got, outSize));
    return 0;
}

void CloseDevice(DeviceHandle) {}

std::uint32_t DeviceBrokenStatus(DeviceHandle handle) { return handle ? handle->broken : EBADF; }

std::intptr_t DeviceWaitHandle(DeviceHandle) { return -1; }

std::uint32_t DeviceTimeoutStatus() { return ETIMEDOUT; }

void SetDeviceRequestTimeout(std::chrono::milliseconds) {}

}  // namespace platform
