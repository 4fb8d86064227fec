// The stand-in driver's answers: every control code with the contract's exact buffer
// sizes, the version and a few records with data (two devices, two rates), the device
// list shorter than its buffer, a rate change refused with the driver's own status as
// while streaming.
#include "StandinAnswers.h"

#include "wire/RequestSizes.h"
#include "wire/ZivuUsbRecords.h"

namespace {

// NTSTATUS values (from ntstatus.h, which this C++ part does not include).
constexpr long kSuccess = 0;
constexpr long kInvalidParameter = static_cast<long>(0xC000000DL);
constexpr long kInvalidDeviceRequest = static_cast<long>(0xC0000010L);
constexpr long kInfoLengthMismatch = static_cast<long>(0xC0000004L);
constexpr long kNotSupported = static_cast<long>(0xC00000BBL);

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
    const wire::RequestSizes* sizes = wire::FindRequestSizes(static_cast<std::uint32_t>(code));
    if (!sizes) return kInvalidDeviceRequest;
    if (inSize != sizes->inSize || outSize != sizes->outSize) return kInfoLengthMismatch;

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
        case IOCTL_GET_SAMPLE_RATE_INFO: {
            // Two rates, so that the panel offers a change that the driver then refuses.
            _SAMPLE_RATE_INFO rates{};
            rates.CurrentRate = 48000;
            rates.RateCount = 2;
            rates.Rates[0] = 44100;
            rates.Rates[1] = 48000;
            Copy(buffer, &rates, sizeof rates);
            *returned = sizeof rates;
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
