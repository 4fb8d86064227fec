// The substitute driver's state-file parser with arbitrary text. A state it accepts must
// serve every record without trouble: each device, channel and clock source is read and
// written back as read, and the state saves and loads again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "simdriver/core/SimDriverCore.h"
#include "simdriver/core/StateJson.h"
#include "wire/ZivuUsbRecords.h"

namespace {

// A short request log: the daemon's reserves 100000 entries, too slow to make per input.
constexpr std::size_t kLogCapacity = 64;

template <typename Record>
void ReadAndWriteBack(simdriver::SimDriverCore& core, simdriver::ConnectionId connection,
                      std::uint32_t get, std::uint32_t set, std::uint32_t id) {
    Record record{};
    simdriver::ReplyInfo read = core.HandleInto(
        connection, get, &id, sizeof id, reinterpret_cast<std::uint8_t*>(&record), sizeof record);
    if (read.status != 0) std::abort();  // the id came from the driver's own list
    if (set) {
        simdriver::ReplyInfo written =
            core.HandleInto(connection, set, &record, sizeof record, nullptr, 0);
        if (written.status != 0) std::abort();  // a record written back as read is taken
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) return 0;
    simdriver::SimState state;
    std::string error;
    if (!simdriver::StateFromJson(document, &state, &error)) return 0;

    simdriver::SimDriverCore core(state, kLogCapacity);
    const simdriver::ConnectionId connection = core.OpenConnection();
    _DEVICE_LIST devices{};
    core.HandleInto(connection, IOCTL_GET_DEVICE_LIST, nullptr, 0,
                    reinterpret_cast<std::uint8_t*>(&devices), sizeof devices);
    for (std::uint32_t i = 0; i < devices.DeviceCount && i < ZIVU_MAX_DEVICES; ++i) {
        const std::uint32_t id = devices.DeviceIds[i];
        ReadAndWriteBack<_ZEL_USB_DEVICE_PROPERTIES>(core, connection, IOCTL_GET_DEVICE_PROPERTIES,
                                                     IOCTL_SET_DEVICE_PROPERTIES, id);
        ReadAndWriteBack<_DEVICE_SYNC_MODE_INFO>(core, connection, IOCTL_GET_SYNC_MODE_INFO, 0, id);
    }
    _CHANNEL_LISTS channels{};
    core.HandleInto(connection, IOCTL_GET_CHANNEL_LISTS, nullptr, 0,
                    reinterpret_cast<std::uint8_t*>(&channels), sizeof channels);
    for (std::uint32_t i = 0; i < channels.InputCount && i < ZIVU_MAX_CHANNELS; ++i)
        ReadAndWriteBack<_ZEL_USB_CHANNEL_PROPERTIES>(
            core, connection, IOCTL_GET_CHANNEL_PROPERTIES, IOCTL_SET_CHANNEL_PROPERTIES,
            channels.InputIds[i]);
    for (std::uint32_t i = 0; i < channels.OutputCount && i < ZIVU_MAX_CHANNELS; ++i)
        ReadAndWriteBack<_ZEL_USB_CHANNEL_PROPERTIES>(
            core, connection, IOCTL_GET_CHANNEL_PROPERTIES, IOCTL_SET_CHANNEL_PROPERTIES,
            channels.OutputIds[i]);

    // Saved and loaded again, the state is the same.
    const nlohmann::json saved = simdriver::StateToJson(core.State());
    simdriver::SimState loaded;
    if (!simdriver::StateFromJson(nlohmann::json::parse(saved.dump()), &loaded, &error))
        std::abort();
    if (simdriver::StateToJson(loaded) != saved) std::abort();
    return 0;
}
