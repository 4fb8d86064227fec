// The stand-in driver's answers: every control code with the record's exact buffer
// sizes, the version and a few records with data, the device list shorter than its
// buffer, a rate change refused with the driver's own status.
#include "StandinAnswers.h"

#include "wire/ZivuUsbRecords.h"

namespace {

// NTSTATUS values (from ntstatus.h, which this C++ part does not include).
constexpr long kSuccess = 0;
constexpr long kInvalidParameter = static_cast<long>(0xC000000DL);
constexpr long kInvalidDeviceRequest = static_cast<long>(0xC0000010L);
constexpr long kInfoLengthMismatch = static_cast<long>(0xC0000004L);
constexpr long kNotSupported = static_cast<long>(0xC00000BBL);

struct Sizes {
    std::uint32_t code;
    std::uint32_t in;
    std::uint32_t out;
};

// The buffers each control code carries, from the records alone.
constexpr Sizes kSizes[] = {
    {IOCTL_GET_DRIVER_VERSION, 0, sizeof(_DRIVER_VERSION_INFO)},
    {IOCTL_GET_INCLUDE_DEVICE_NAME, 0, sizeof(std::uint32_t)},
    {IOCTL_SET_INCLUDE_DEVICE_NAME, sizeof(std::uint32_t), 0},
    {IOCTL_REGISTER_NOTIFICATION_EVENT, sizeof(std::uint32_t), 0},
    {IOCTL_GET_NOTIFICATION, 0, sizeof(_DRIVER_NOTIFICATION)},
    {IOCTL_GET_DEVICE_LIST, 0, sizeof(_DEVICE_LIST)},
    {IOCTL_GET_CHANNEL_LISTS, 0, sizeof(_CHANNEL_LISTS)},
    {IOCTL_GET_CLOCK_MASTER, 0, sizeof(_CLOCK_MASTER_INFO)},
    {IOCTL_SET_CLOCK_MASTER, sizeof(_CLOCK_MASTER_INFO), 0},
    {IOCTL_GET_RATE_SELECTION_MODE, 0, sizeof(_SETTING_VALUE)},
    {IOCTL_SET_RATE_SELECTION_MODE, sizeof(_SETTING_VALUE), 0},
    {IOCTL_GET_SAMPLE_RATE_INFO, 0, sizeof(_SAMPLE_RATE_INFO)},
    {IOCTL_SET_SAMPLE_RATE, sizeof(_SETTING_VALUE), 0},
    {IOCTL_GET_SYNC_MODE_INFO, sizeof(std::uint32_t), sizeof(_DEVICE_SYNC_MODE_INFO)},
    {IOCTL_SET_SYNC_MODE, sizeof(_SYNC_MODE_SELECTION), 0},
    {IOCTL_GET_DEVICE_PROPERTIES, sizeof(std::uint32_t), sizeof(_ZEL_USB_DEVICE_PROPERTIES)},
    {IOCTL_SET_DEVICE_PROPERTIES, sizeof(_ZEL_USB_DEVICE_PROPERTIES), 0},
    {IOCTL_GET_CHANNEL_PROPERTIES, sizeof(std::uint32_t), sizeof(_ZEL_USB_CHANNEL_PROPERTIES)},
    {IOCTL_SET_CHANNEL_PROPERTIES, sizeof(_ZEL_USB_CHANNEL_PROPERTIES), 0},
    {IOCTL_BUFFER_CHANGE_STEP1, 0, 0},
    {IOCTL_BUFFER_CHANGE_STEP2, 0, 0},
    {IOCTL_GET_STREAM_BUFFER, 0, sizeof(_STREAM_BUFFER_INFO)},
    {IOCTL_SET_STREAM_BUFFER, sizeof(_STREAM_BUFFER_INFO), 0},
    {IOCTL_GET_ASIO_BUFFER, 0, sizeof(_AUDIO_BUFFER_INFO)},
    {IOCTL_SET_ASIO_BUFFER, sizeof(_AUDIO_BUFFER_INFO), 0},
    {IOCTL_GET_WDM_BUFFER, 0, sizeof(_AUDIO_BUFFER_INFO)},
    {IOCTL_SET_WDM_BUFFER, sizeof(_AUDIO_BUFFER_INFO), 0},
    {IOCTL_GET_STREAM_STATISTICS, 0, sizeof(_STREAM_STATISTICS)},
};

// The device list holds two devices; only those bytes come back.
constexpr std::uint32_t kDeviceIds[] = {11, 12};

// The device objects: the driver's own, one of an older interface, and one that
// answers the version request with no bytes at all.
struct Device {
    const char16_t* name;
    const char16_t* link;
    std::uint8_t interfaceMajor;
    std::uint32_t versionBytes;
};
constexpr Device kDevices[kStandinDeviceCount] = {
    {u"\\Device\\ZelStandin", u"\\DosDevices\\{9C16E615-A7AC-458f-819F-718A8A11EF08}",
     ZIVU_INTERFACE_MAJOR, sizeof(_DRIVER_VERSION_INFO)},
    {u"\\Device\\ZelStandinOld", u"\\DosDevices\\ZelStandinOldInterface", ZIVU_INTERFACE_MAJOR - 1,
     sizeof(_DRIVER_VERSION_INFO)},
    {u"\\Device\\ZelStandinCut", u"\\DosDevices\\ZelStandinCutVersion", ZIVU_INTERFACE_MAJOR, 0},
};

void Copy(unsigned char* to, const void* from, std::uint32_t size) {
    __builtin_memcpy(to, from, size);
}

}  // namespace

const unsigned short* StandinDeviceName(int index) {
    return reinterpret_cast<const unsigned short*>(kDevices[index].name);
}

const unsigned short* StandinLinkName(int index) {
    return reinterpret_cast<const unsigned short*>(kDevices[index].link);
}

long StandinAnswer(int index, unsigned long code, unsigned char* buffer, unsigned long inSize,
                   unsigned long outSize, unsigned long* returned) {
    *returned = 0;
    const Sizes* sizes = nullptr;
    for (const Sizes& entry : kSizes)
        if (entry.code == code) sizes = &entry;
    if (!sizes) return kInvalidDeviceRequest;
    if (inSize != sizes->in || outSize != sizes->out) return kInfoLengthMismatch;

    std::uint32_t input = 0;
    if (inSize >= sizeof input) Copy(reinterpret_cast<unsigned char*>(&input), buffer, 4);
    __builtin_memset(buffer, 0, outSize);
    switch (code) {
        case IOCTL_GET_DRIVER_VERSION: {
            const _DRIVER_VERSION_INFO version{kDevices[index].interfaceMajor, 3, 1, 7, 77, {}};
            Copy(buffer, &version, sizeof version);
            *returned = kDevices[index].versionBytes;
            return kSuccess;
        }
        case IOCTL_GET_DEVICE_LIST: {
            const std::uint32_t count = sizeof kDeviceIds / sizeof kDeviceIds[0];
            Copy(buffer, &count, sizeof count);
            Copy(buffer + sizeof count, kDeviceIds, sizeof kDeviceIds);
            *returned = sizeof count + sizeof kDeviceIds;
            return kSuccess;
        }
        case IOCTL_GET_DEVICE_PROPERTIES: {
            if (input != kDeviceIds[0] && input != kDeviceIds[1]) return kInvalidParameter;
            _ZEL_USB_DEVICE_PROPERTIES properties{};
            properties.Ranking = input - kDeviceIds[0] + 1;
            const char name[] = "Standin 1x";
            Copy(reinterpret_cast<unsigned char*>(properties.DeviceName), name, sizeof name);
            properties.DeviceName[9] = static_cast<char>('0' + input % 10);
            Copy(buffer, &properties, sizeof properties);
            *returned = sizeof properties;
            return kSuccess;
        }
        case IOCTL_SET_SAMPLE_RATE:
            return static_cast<long>(ZIVU_STATUS_STREAMING);
        case IOCTL_REGISTER_NOTIFICATION_EVENT:
            // Referencing the caller's event from here is what wine cannot do: it runs
            // drivers in a process of their own.
            return kNotSupported;
        default:
            *returned = outSize;  // zeros
            return kSuccess;
    }
}
