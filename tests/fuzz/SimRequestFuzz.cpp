// The substitute driver's request dispatcher with arbitrary requests: codes (mostly known
// ones), sizes, input bytes and descriptors, on two connections with devices plugged.
// Every state the requests reach must still be a state the driver can save and load.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

#include "FuzzInput.h"
#include "simdriver/core/RequestHandlers.h"
#include "simdriver/core/SimDriverCore.h"
#include "simdriver/core/StateJson.h"
#include "wire/ZivuUsbRecords.h"

namespace {

// A short request log: the daemon's reserves 100000 entries, too slow to make per input.
constexpr std::size_t kLogCapacity = 64;

constexpr std::uint32_t kCodes[] = {
    IOCTL_GET_DRIVER_VERSION,      IOCTL_GET_INCLUDE_DEVICE_NAME,
    IOCTL_SET_INCLUDE_DEVICE_NAME, IOCTL_REGISTER_NOTIFICATION_EVENT,
    IOCTL_GET_NOTIFICATION,        IOCTL_GET_DEVICE_LIST,
    IOCTL_GET_CHANNEL_LISTS,       IOCTL_GET_CLOCK_MASTER,
    IOCTL_SET_CLOCK_MASTER,        IOCTL_GET_RATE_SELECTION_MODE,
    IOCTL_SET_RATE_SELECTION_MODE, IOCTL_GET_SAMPLE_RATE_INFO,
    IOCTL_SET_SAMPLE_RATE,         IOCTL_GET_SYNC_MODE_INFO,
    IOCTL_SET_SYNC_MODE,           IOCTL_GET_DEVICE_PROPERTIES,
    IOCTL_SET_DEVICE_PROPERTIES,   IOCTL_GET_CHANNEL_PROPERTIES,
    IOCTL_SET_CHANNEL_PROPERTIES,  IOCTL_BUFFER_CHANGE_STEP2,
    IOCTL_BUFFER_CHANGE_STEP1,     IOCTL_GET_STREAM_BUFFER,
    IOCTL_SET_STREAM_BUFFER,       IOCTL_GET_ASIO_BUFFER,
    IOCTL_SET_ASIO_BUFFER,         IOCTL_GET_WDM_BUFFER,
    IOCTL_SET_WDM_BUFFER,          IOCTL_GET_STREAM_STATISTICS,
};
constexpr std::size_t kMaxSize = 4096;  // the socket's payload limit

// A descriptor of the kind the flags ask for, or -1.
int MakeDescriptor(std::uint8_t flags) {
    switch (flags & 3) {
        case 1:
            return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        case 2: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
            ::close(ends[0]);
            return ends[1];
        }
        default:
            return -1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    simdriver::SimDriverCore core({}, kLogCapacity);
    std::string error;
    core.Plug({"A1", "One", 2, 2, 3}, nullptr, &error);
    core.Plug({"B2", "Two", 1, 3, 16}, nullptr, &error);
    core.Plug({"C3", "", 0, 0, 1}, nullptr, &error);
    const std::uint64_t plugged = core.Revision();
    const simdriver::ConnectionId connections[] = {core.OpenConnection(), core.OpenConnection()};

    std::vector<std::uint8_t> in;
    std::map<std::uint32_t, std::vector<std::uint8_t>> lastOutput;  // by size: one per record type
    for (int request = 0; request < 64 && !input.Empty(); ++request) {
        const auto selector = input.Take<std::uint8_t>();
        const std::uint32_t code =
            selector < std::size(kCodes) ? kCodes[selector] : input.Take<std::uint32_t>();
        const auto flags = input.Take<std::uint8_t>();
        std::uint32_t inSize = input.Take<std::uint16_t>() % (kMaxSize + 1);
        std::uint32_t outSize = input.Take<std::uint16_t>() % (kMaxSize + 1);
        const simdriver::RequestEntry* entry = simdriver::FindRequest(code);
        if ((flags & 0x80) && entry) {  // the code's own sizes, so that its handler runs
            inSize = entry->inSize;
            outSize = entry->outSize;
        }
        auto earlier = lastOutput.find(inSize);
        if ((flags & 0x20) && earlier != lastOutput.end()) {
            // A record as the driver handed it out, with a few bytes changed: a SET gets
            // past the identity checks and reaches the fields.
            in = earlier->second;
            const std::size_t at = inSize ? input.Take<std::uint16_t>() % inSize : 0;
            const std::size_t count =
                std::min<std::size_t>(input.Take<std::uint8_t>() % 16, inSize - at);
            input.TakeInto(in.data() + at, count);
        } else {
            in.assign(inSize, 0);
            inSize = static_cast<std::uint32_t>(input.TakeInto(in.data(), inSize));
        }
        // Exactly as large as asked for, so that a write past outSize is caught.
        std::vector<std::uint8_t> out(outSize);
        const simdriver::ConnectionId connection = connections[(flags >> 2) & 1];
        simdriver::ReplyInfo reply =
            core.HandleInto(connection, code, inSize ? in.data() : nullptr, inSize,
                            outSize ? out.data() : nullptr, outSize, MakeDescriptor(flags));
        if (reply.outLength > outSize) std::abort();
        if (reply.status == 0 && reply.outLength > 0) lastOutput[reply.outLength] = out;
        if (flags & 0x40) core.Notify(3);
    }

    // The state as the daemon would save and load it, when the requests changed it.
    if (core.Revision() == plugged) return 0;
    nlohmann::json saved = simdriver::StateToJson(core.State());
    simdriver::SimState loaded;
    if (!simdriver::StateFromJson(nlohmann::json::parse(saved.dump()), &loaded, &error))
        std::abort();
    return 0;
}
