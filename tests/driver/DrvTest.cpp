// The device model against a fake driver socket: what each load and apply asks for, in
// which order, and what it keeps when a request fails.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/Drv.h"
#include "driver/FakeModelDriver.h"

namespace {

using Ids = std::vector<std::uint32_t>;

constexpr std::uint32_t kRefused = 31;  // ERROR_GEN_FAILURE as a driver would say it
// A second refusal that differs from kRefused, so a test can tell which of two failures a load or
// an apply returns.
constexpr std::uint32_t kAlsoRefused = 0xE0000047u;

// The codes of the fake's log in order, and the ids asked for with one of them.
Ids Codes(FakeDriverSocket& fake) {
    Ids codes;
    for (const auto& request : fake.Requests()) codes.push_back(request.code);
    return codes;
}

// Keeps the fake's log order, so an expected list such as {7, 3, 9} also checks the order the
// requests went out in; RequestedId gives the record's own id for a SET and the asked id for a
// GET.
Ids IdsSentWith(FakeDriverSocket& fake, std::uint32_t code) {
    Ids ids;
    for (const auto& request : fake.Requests())
        if (request.code == code) ids.push_back(RequestedId(request));
    return ids;
}

// The fake writes each device's id into the first four bytes of Preserved0, so this reads back
// which id a loaded record came from.
std::uint32_t DeviceIdOf(const _ZEL_USB_DEVICE_PROPERTIES& device) {
    std::uint32_t id;
    std::memcpy(&id, device.Preserved0, sizeof id);
    return id;
}

// Maps each record to its id in list order, walking the array by index through GetAt.
template <typename Record, typename IdOf>
Ids IdsIn(const CRecordArray<Record>& list, IdOf idOf) {
    Ids ids;
    for (std::size_t i = 0; i < list.GetSize(); ++i) ids.push_back(idOf(*list.GetAt(i)));
    return ids;
}

// The two per-device lists follow the same rules; each test runs over both.
struct DeviceListKind {
    const char* name;
    std::uint32_t getCode;
    std::uint32_t setCode;
    // load and apply return the status the model reports; loadedIds reads back what the last load
    // kept, in the list's order.
    std::function<std::uint32_t(CDrv&)> load;
    std::function<std::uint32_t(CDrv&)> apply;
    std::function<Ids(CDrv&)> loadedIds;
};

// Sync-mode records carry their DeviceId directly, while device records carry it only in
// Preserved0, hence the two different id readers.
const DeviceListKind kDeviceListKinds[] = {
    {"devices", IOCTL_GET_DEVICE_PROPERTIES, IOCTL_SET_DEVICE_PROPERTIES,
     [](CDrv& drv) { return drv.LoadDevices(); }, [](CDrv& drv) { return drv.ApplyDevices(); },
     [](CDrv& drv) { return IdsIn(drv.m_Devices, DeviceIdOf); }},
    {"sync modes", IOCTL_GET_SYNC_MODE_INFO, IOCTL_SET_SYNC_MODE,
     [](CDrv& drv) { return drv.LoadSyncModes(); }, [](CDrv& drv) { return drv.ApplySyncModes(); },
     [](CDrv& drv) {
         return IdsIn(drv.m_SyncModes,
                      [](const _DEVICE_SYNC_MODE_INFO& info) { return info.DeviceId; });
     }},
};

// The fake is declared before drv, so it is built first and outlives drv; it starts serving the
// model before Open, so whatever Open sends is answered by the model.
class ConnectedDrv {
public:
    explicit ConnectedDrv(FakeModel model) : fake(ZIVU_DRIVER_NAME) {
        fake.Serve(ServeModel(std::move(model)));
        EXPECT_EQ(drv.Open(ZIVU_DRIVER_NAME), 0u);
    }
    FakeDriverSocket fake;
    CDrv drv;
};

TEST(DrvLoad, TriesEveryDeviceKeepsWhatItReadAndReturnsTheFirstFailure) {
    struct Case {
        const char* name;
        Ids devices;
        std::map<std::uint32_t, std::uint32_t> failingIds;
        std::uint32_t status;
        Ids kept;
    };
    // In "second fails", id 3 is refused: the load still asks for 9, keeps {7, 9} and returns
    // kRefused; when 9 is also refused with another status, the earliest failure's status comes
    // back and only 7 is kept.
    const Case cases[] = {
        {"no devices", {}, {}, 0, {}},
        {"all readable", {7, 3, 9}, {}, 0, {7, 3, 9}},
        {"second fails", {7, 3, 9}, {{3, kRefused}}, kRefused, {7, 9}},
        {"two fail, earliest wins", {7, 3, 9}, {{3, kRefused}, {9, kAlsoRefused}}, kRefused, {7}},
    };
    for (const DeviceListKind& kind : kDeviceListKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            FakeModel model;
            model.deviceIds = c.devices;
            // Failures are keyed by this kind's GET code, so the list request and every write-back
            // still succeed.
            for (auto [id, status] : c.failingIds) model.failures[{kind.getCode, id}] = status;
            ConnectedDrv connected(model);

            EXPECT_EQ(kind.load(connected.drv), c.status);
            EXPECT_EQ(kind.loadedIds(connected.drv), c.kept);
            // One list request of its own, then every listed id in order.
            EXPECT_EQ(IdsSentWith(connected.fake, IOCTL_GET_DEVICE_LIST).size(), 1u);
            EXPECT_EQ(IdsSentWith(connected.fake, kind.getCode), c.devices);

            // Apply writes back exactly the records that were kept.
            EXPECT_EQ(kind.apply(connected.drv), 0u);
            EXPECT_EQ(IdsSentWith(connected.fake, kind.setCode), c.kept);
        }
    }
}

TEST(DrvLoad, AFailedDeviceListEndsTheLoadWithAnEmptyList) {
    for (const DeviceListKind& kind : kDeviceListKinds) {
        SCOPED_TRACE(kind.name);
        FakeModel model;
        model.deviceIds = {1, 2};
        // A list request's id comes out as 0 from RequestedId, so this key refuses the list
        // itself; the load then sends no per-item GET and keeps nothing.
        model.failures[{IOCTL_GET_DEVICE_LIST, 0}] = kRefused;
        ConnectedDrv connected(model);
        EXPECT_EQ(kind.load(connected.drv), kRefused);
        EXPECT_TRUE(kind.loadedIds(connected.drv).empty());
        EXPECT_TRUE(IdsSentWith(connected.fake, kind.getCode).empty());
    }
}

TEST(DrvApply, GoesOnAfterAFailingFirstRecordAndReturnsItsStatus) {
    for (const DeviceListKind& kind : kDeviceListKinds) {
        SCOPED_TRACE(kind.name);
        FakeModel model;
        model.deviceIds = {4, 5, 6};
        // The first and last records are refused with different statuses: apply still sends 5 and
        // 6 after 4 fails and returns 4's status, not the last one.
        model.failures[{kind.setCode, 4}] = kRefused;
        model.failures[{kind.setCode, 6}] = kAlsoRefused;
        ConnectedDrv connected(model);
        ASSERT_EQ(kind.load(connected.drv), 0u);
        EXPECT_EQ(kind.apply(connected.drv), kRefused);
        EXPECT_EQ(IdsSentWith(connected.fake, kind.setCode), (Ids{4, 5, 6}));
    }
}

TEST(DrvApply, SendsDeviceRecordsWholeAndBuildsEachClockSelectionFromItsRecord) {
    FakeModel model;
    model.deviceIds = {4, 5};
    ConnectedDrv connected(model);
    ASSERT_EQ(connected.drv.LoadDevices(), 0u);
    ASSERT_EQ(connected.drv.LoadSyncModes(), 0u);
    auto* device = connected.drv.m_Devices.GetAt(1);
    auto* syncModes = connected.drv.m_SyncModes.GetAt(1);
    ASSERT_TRUE(device != nullptr && syncModes != nullptr);
    // Editing the second device's Ranking and the second sync record's current SourceId shows that
    // apply sends the records as edited rather than as read.
    device->Ranking = 0;
    syncModes->CurrentSource.SourceId = 77;

    ASSERT_EQ(connected.drv.ApplyDevices(), 0u);
    ASSERT_EQ(connected.drv.ApplySyncModes(), 0u);
    std::vector<std::vector<std::uint8_t>> devicesSent;
    std::vector<std::vector<std::uint8_t>> selectionsSent;
    for (const auto& request : connected.fake.Requests()) {
        if (request.code == IOCTL_SET_DEVICE_PROPERTIES) devicesSent.push_back(request.input);
        if (request.code == IOCTL_SET_SYNC_MODE) selectionsSent.push_back(request.input);
    }
    ASSERT_EQ(devicesSent.size(), 2u);
    // Device records go out byte for byte as the model holds them, the edited Ranking included.
    EXPECT_EQ(devicesSent[0], BytesOf(*connected.drv.m_Devices.GetAt(0)));
    EXPECT_EQ(devicesSent[1], BytesOf(*connected.drv.m_Devices.GetAt(1)));
    // The fake gives device N the context N*10 and the source N*10+1, so device 4 goes out
    // untouched as {4, 40, 41} while device 5 carries the edited source as {5, 50, 77}.
    EXPECT_EQ(selectionsSent,
              (std::vector<std::vector<std::uint8_t>>{BytesOf(_SYNC_MODE_SELECTION{4, 40, 41}),
                                                      BytesOf(_SYNC_MODE_SELECTION{5, 50, 77})}));
}

// The fake writes each channel's own id into DeviceId, so this reads back channel ids and not the
// devices that own them.
Ids ChannelIds(const CChannelArray& list) {
    return IdsIn(list, [](const _ZEL_USB_CHANNEL_PROPERTIES& c) { return c.DeviceId; });
}

TEST(DrvLoadChannels, ReadsOnlyTheAskedHalf) {
    FakeModel model;
    model.inputIds = {11, 12, 13, 14, 15};
    ConnectedDrv connected(model);
    CDrv& drv = connected.drv;

    // Outputs asked for from a model that has none: the load reads the lists and finds nothing to
    // fetch.
    EXPECT_EQ(drv.LoadChannels(drv.m_OutputChannels, true), 0u);
    EXPECT_TRUE(drv.m_OutputChannels.IsEmpty());
    // No channel property request appears, because the output half of the lists is empty.
    EXPECT_EQ(Codes(connected.fake), (Ids{IOCTL_GET_DRIVER_VERSION, IOCTL_GET_CHANNEL_LISTS}));

    EXPECT_EQ(drv.LoadChannels(drv.m_InputChannels, false), 0u);
    EXPECT_EQ(ChannelIds(drv.m_InputChannels), (Ids{11, 12, 13, 14, 15}));
    // Each LoadChannels asks for the lists again; nothing is kept from the earlier call.
    EXPECT_EQ(IdsSentWith(connected.fake, IOCTL_GET_CHANNEL_LISTS).size(), 2u);
}

TEST(DrvLoadChannels, TakesTheOutputIdsFromTheSecondHalfAndDropsOnlyFailedChannels) {
    FakeModel model;
    model.inputIds = {1, 2};
    model.outputIds = {21, 22, 23};
    model.failures[{IOCTL_GET_CHANNEL_PROPERTIES, 22}] = kRefused;
    ConnectedDrv connected(model);
    CDrv& drv = connected.drv;

    // The output ids are read from OutputIds, not from after the input ids; 22 is refused, yet 21
    // and 23 are still read and kept, and the load returns 22's status.
    EXPECT_EQ(drv.LoadChannels(drv.m_OutputChannels, true), kRefused);
    EXPECT_EQ(ChannelIds(drv.m_OutputChannels), (Ids{21, 23}));
    EXPECT_EQ(IdsSentWith(connected.fake, IOCTL_GET_CHANNEL_PROPERTIES), (Ids{21, 22, 23}));
    EXPECT_TRUE(drv.m_InputChannels.IsEmpty());  // the other list is left alone
}

TEST(DrvLoad, CountsBeyondTheRecordsCapacityAreClamped) {
    Ids devices(ZIVU_MAX_DEVICES);
    Ids channels(ZIVU_MAX_CHANNELS);
    for (std::uint32_t i = 0; i < devices.size(); ++i) devices[i] = 100 + i;
    for (std::uint32_t i = 0; i < channels.size(); ++i) channels[i] = 1000 + i;
    FakeModel model;
    model.deviceIds = devices;
    model.inputIds = channels;
    // The reported counts go past what the records can hold (1000 devices, 0xFFFFFFFF inputs),
    // while the records carry only ZIVU_MAX_* ids; each load must stop at that capacity and keep
    // every id up to it.
    model.deviceCount = 1000;
    model.inputCount = 0xFFFFFFFFu;
    ConnectedDrv connected(model);
    CDrv& drv = connected.drv;

    EXPECT_EQ(drv.LoadDevices(), 0u);
    EXPECT_EQ(IdsIn(drv.m_Devices, DeviceIdOf), devices);
    EXPECT_EQ(drv.LoadSyncModes(), 0u);
    // The sync-mode load reads the same clamped device list, so it too ends at ZIVU_MAX_DEVICES
    // records.
    EXPECT_EQ(drv.m_SyncModes.GetSize(), ZIVU_MAX_DEVICES);
    EXPECT_EQ(drv.LoadChannels(drv.m_InputChannels, false), 0u);
    EXPECT_EQ(ChannelIds(drv.m_InputChannels), channels);
}

TEST(DrvClosed, EveryLoadEmptiesItsListAndReturnsNotOpen) {
    FakeModel model;
    model.deviceIds = {1, 2};
    model.inputIds = {5};
    model.outputIds = {6};
    ConnectedDrv connected(model);
    CDrv& drv = connected.drv;
    ASSERT_EQ(drv.LoadDevices(), 0u);
    ASSERT_EQ(drv.LoadSyncModes(), 0u);
    ASSERT_EQ(drv.LoadChannels(drv.m_InputChannels, false), 0u);
    ASSERT_EQ(drv.LoadChannels(drv.m_OutputChannels, true), 0u);
    drv.Close();
    // Taken after Close: nothing below may reach the fake, and the last check compares the log
    // against this count.
    const std::size_t requestsWhileOpen = connected.fake.Requests().size();

    // Closing keeps the lists; an apply over them reports the first item's status.
    EXPECT_EQ(drv.m_Devices.GetSize(), 2u);
    EXPECT_EQ(drv.ApplyDevices(), ZIVU_STATUS_NOT_OPEN);
    EXPECT_EQ(drv.ApplySyncModes(), ZIVU_STATUS_NOT_OPEN);

    // A load on a closed connection empties its list before it fails, which Close itself does not
    // do.
    EXPECT_EQ(drv.LoadDevices(), ZIVU_STATUS_NOT_OPEN);
    EXPECT_EQ(drv.LoadSyncModes(), ZIVU_STATUS_NOT_OPEN);
    EXPECT_EQ(drv.LoadChannels(drv.m_InputChannels, false), ZIVU_STATUS_NOT_OPEN);
    EXPECT_EQ(drv.LoadChannels(drv.m_OutputChannels, true), ZIVU_STATUS_NOT_OPEN);
    EXPECT_TRUE(drv.m_Devices.IsEmpty());
    EXPECT_TRUE(drv.m_SyncModes.IsEmpty());
    EXPECT_TRUE(drv.m_InputChannels.IsEmpty());
    EXPECT_TRUE(drv.m_OutputChannels.IsEmpty());

    // An apply over an empty list has nothing to send.
    EXPECT_EQ(drv.ApplyDevices(), 0u);
    EXPECT_EQ(drv.ApplySyncModes(), 0u);
    EXPECT_EQ(connected.fake.Requests().size(), requestsWhileOpen);
}

}  // namespace
