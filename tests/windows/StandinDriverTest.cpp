// The driver connection on the Win32 path against the stand-in kernel driver (standin/):
// opening by name with the version check, every wrapper's buffer sizes, partial output
// and the driver's own statuses, through CreateFileA and DeviceIoControl for real.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>

#include "StandinService.h"
#include "driver/ZivuUsbDriver.h"
#include "driver/ZivuUsbNotificator.h"
#include "platform/Event.h"
#include "wire/RecordText.h"

namespace {

class StandinDriver : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_error = new std::string(wintest::StartStandin()); }
    static void TearDownTestSuite() {
        delete s_error;
        s_error = nullptr;
    }
    void SetUp() override { ASSERT_EQ(*s_error, ""); }

    static inline std::string* s_error = nullptr;
};

TEST_F(StandinDriver, OpenChecksTheInterfaceVersion) {
    struct Case {
        const char* name;
        std::uint32_t status;
    };
    const Case cases[] = {
        {ZIVU_DRIVER_NAME, ZIVU_STATUS_SUCCESS},
        {"ZelStandinOldInterface", ZIVU_STATUS_WRONG_INTERFACE},  // answers 1.x
        {"ZelStandinCutVersion", ZIVU_STATUS_WRONG_INTERFACE},    // answers no bytes
    };
    for (const Case& c : cases) {
        CZivuUsbDriver driver;
        EXPECT_EQ(driver.Open(c.name), c.status) << c.name;
        EXPECT_EQ(driver.IsOpen(), c.status == ZIVU_STATUS_SUCCESS) << c.name;
    }

    CZivuUsbDriver driver;
    ASSERT_EQ(driver.Open(ZIVU_DRIVER_NAME), ZIVU_STATUS_SUCCESS);
    EXPECT_EQ(driver.Open(ZIVU_DRIVER_NAME), ZIVU_STATUS_SUCCESS);  // already open
    _DRIVER_VERSION_INFO version{};
    ASSERT_EQ(driver.GetDriverVersion(version), ZIVU_STATUS_SUCCESS);
    EXPECT_EQ(version.InterfaceMajor, 2);
    EXPECT_EQ(version.InterfaceMinor, 3);
    EXPECT_EQ(version.DriverMajor, 1);
    EXPECT_EQ(version.DriverMinor, 7);
    EXPECT_EQ(version.DriverBuild, 77u);
    driver.Close();
    EXPECT_EQ(driver.GetDriverVersion(version), ZIVU_STATUS_NOT_OPEN);
}

// The stand-in refuses any request whose buffers differ from the record's size, so a
// wrapper with a wrong size fails here with ERROR_BAD_LENGTH.
TEST_F(StandinDriver, EveryWrapperSendsTheRecordsSizesAndPassesTheDriversStatusOn) {
    CZivuUsbDriver driver;
    ASSERT_EQ(driver.Open(ZIVU_DRIVER_NAME), ZIVU_STATUS_SUCCESS);
    std::uint32_t value = 0;
    const std::uint32_t id = 11;
    _DRIVER_NOTIFICATION notification{};
    _DEVICE_LIST devices{};
    _CHANNEL_LISTS channels{};
    _CLOCK_MASTER_INFO clock{};
    _SAMPLE_RATE_INFO rates{};
    _DEVICE_SYNC_MODE_INFO sync{};
    _SYNC_MODE_SELECTION selection{};
    _ZEL_USB_DEVICE_PROPERTIES device{};
    _ZEL_USB_CHANNEL_PROPERTIES channel{};
    _STREAM_BUFFER_INFO stream{};
    _AUDIO_BUFFER_INFO audio{};
    _STREAM_STATISTICS statistics{};
    platform::Event event;

    struct Case {
        const char* what;
        std::function<std::uint32_t()> call;
        std::uint32_t status;
    };
    const Case cases[] = {
        {"GetIncludeDeviceName", [&] { return driver.GetIncludeDeviceName(value); }, 0},
        {"SetIncludeDeviceName", [&] { return driver.SetIncludeDeviceName(value); }, 0},
        {"GetNotification", [&] { return driver.GetNotification(notification); }, 0},
        {"GetDeviceList", [&] { return driver.GetDeviceList(devices); }, 0},
        {"GetChannelLists", [&] { return driver.GetChannelLists(channels); }, 0},
        {"GetClockMaster", [&] { return driver.GetClockMaster(clock); }, 0},
        {"SetClockMaster", [&] { return driver.SetClockMaster(clock); }, 0},
        {"GetRateSelectionMode", [&] { return driver.GetRateSelectionMode(value); }, 0},
        {"SetRateSelectionMode", [&] { return driver.SetRateSelectionMode(1); }, 0},
        {"GetSampleRateInfo", [&] { return driver.GetSampleRateInfo(rates); }, 0},
        {"GetSyncModeInfo", [&] { return driver.GetSyncModeInfo(id, sync); }, 0},
        {"SetSyncMode", [&] { return driver.SetSyncMode(selection); }, 0},
        {"GetDeviceProperties", [&] { return driver.GetDeviceProperties(id, device); }, 0},
        {"SetDeviceProperties", [&] { return driver.SetDeviceProperties(device); }, 0},
        {"GetChannelProperties", [&] { return driver.GetChannelProperties(id, channel); }, 0},
        {"SetChannelProperties", [&] { return driver.SetChannelProperties(channel); }, 0},
        {"BufferChangeStep1", [&] { return driver.BufferChangeStep1(); }, 0},
        {"BufferChangeStep2", [&] { return driver.BufferChangeStep2(); }, 0},
        {"GetStreamBuffer", [&] { return driver.GetStreamBuffer(stream); }, 0},
        {"SetStreamBuffer", [&] { return driver.SetStreamBuffer(stream); }, 0},
        {"GetAsioBuffer", [&] { return driver.GetAsioBuffer(audio); }, 0},
        {"SetAsioBuffer", [&] { return driver.SetAsioBuffer(audio); }, 0},
        {"GetWdmBuffer", [&] { return driver.GetWdmBuffer(audio); }, 0},
        {"SetWdmBuffer", [&] { return driver.SetWdmBuffer(audio); }, 0},
        {"GetStreamStatistics", [&] { return driver.GetStreamStatistics(statistics); }, 0},
        // The driver's own status passes through unchanged.
        {"SetSampleRate", [&] { return driver.SetSampleRate(48000); }, ZIVU_STATUS_STREAMING},
        // Right size, refused: wine cannot hand the driver the caller's event.
        {"RegisterNotificationEvent", [&] { return driver.RegisterNotificationEvent(event); },
         ERROR_NOT_SUPPORTED},
        // System errors for what the driver rejects.
        {"short buffer",
         [&] { return driver.IoControl(IOCTL_GET_CLOCK_MASTER, nullptr, 0, &value, 4); },
         ERROR_BAD_LENGTH},
        {"unknown code",
         [&] { return driver.IoControl(ZivuUsbControlCode(0xBFF), nullptr, 0, nullptr, 0); },
         ERROR_INVALID_FUNCTION},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.status) << c.what;
}

TEST_F(StandinDriver, ShortAnswersLeaveTheRestOfTheRecordAsItWas) {
    CZivuUsbDriver driver;
    ASSERT_EQ(driver.Open(ZIVU_DRIVER_NAME), ZIVU_STATUS_SUCCESS);
    _DEVICE_LIST list;
    std::memset(&list, 0xA5, sizeof list);
    ASSERT_EQ(driver.GetDeviceList(list), ZIVU_STATUS_SUCCESS);
    ASSERT_EQ(list.DeviceCount, 2u);
    EXPECT_EQ(list.DeviceIds[0], 11u);
    EXPECT_EQ(list.DeviceIds[1], 12u);
    EXPECT_EQ(list.DeviceIds[2], 0xA5A5A5A5u);

    _ZEL_USB_DEVICE_PROPERTIES properties{};
    ASSERT_EQ(driver.GetDeviceProperties(12, properties), ZIVU_STATUS_SUCCESS);
    EXPECT_EQ(FieldText(properties.DeviceName), "Standin 12");
    EXPECT_EQ(properties.Ranking, 2u);
    EXPECT_EQ(driver.GetDeviceProperties(99, properties),
              static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
}

// Wine runs kernel drivers in a process of their own, where the panel's event handle
// means nothing, so the stand-in refuses the registration; the notificator must then
// report that status and leave nothing running. Notifications themselves are covered
// against the substitute driver on POSIX.
TEST_F(StandinDriver, NotificatorReportsARefusedRegistrationAndDoesNotRun) {
    CZivuUsbNotificator notificator;
    EXPECT_EQ(notificator.Start(ZIVU_DRIVER_NAME), static_cast<std::uint32_t>(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(notificator.IsRunning());
    EXPECT_EQ(notificator.Start("ZelStandinOldInterface"), ZIVU_STATUS_WRONG_INTERFACE);
    EXPECT_FALSE(notificator.IsRunning());
}

}  // namespace
