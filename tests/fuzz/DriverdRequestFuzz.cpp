// zel-usb-driverd's backend over a fake mirror: cards with arbitrary serials, ports,
// channel counts and rates come and go (two may share a serial), the live values change,
// and arbitrary requests arrive, many of them records the driver handed out with a few
// bytes changed, so that the writes get past their identity checks. After every step the
// device list must be one the panel can use (unique ids and entries, rankings 0..n-1)
// and hold every card present, and whatever the requests left must be a state file the
// daemon loads again with nothing lost.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "FuzzInput.h"
#include "daemon/core/DriverCore.h"
#include "driverd/core/LinuxAudioBackend.h"
#include "wire/RequestSizes.h"
#include "wire/ZivuUsbRecords.h"

namespace {

using nlohmann::json;

constexpr std::size_t kLogCapacity = 64;

class FakeFeed : public driverd::LiveFeed {
public:
    bool Start(zeldaemon::BackendLoop&, Listener& listener, std::string*) override {
        listener_ = &listener;
        return true;
    }
    void Stop() override {}
    unsigned RunningRate(int) const override { return running; }
    unsigned ForcedRate() const override { return forced; }
    unsigned GraphRate() const override { return 48000; }
    unsigned ForcedQuantum() const override { return quantum; }
    unsigned MaxQuantum() const override { return quantum * 2; }
    unsigned RunningQuantum(int) const override { return quantum; }
    std::uint64_t Dropouts(int card) override { return static_cast<std::uint64_t>(card) << 31; }
    json Status() const override { return json::object(); }

    Listener* listener_ = nullptr;
    unsigned running = 0, forced = 0, quantum = 0;
};

class NoLoop : public zeldaemon::BackendLoop {
public:
    bool Watch(int, std::uint32_t, zeldaemon::LoopHandler) override { return true; }
    void Rewatch(int, std::uint32_t) override {}
    void Unwatch(int) override {}
    void AddTimed(zeldaemon::LoopTimed*) override {}
    void RemoveTimed(zeldaemon::LoopTimed*) override {}
};

// Few serials and ports, so that replugs, twins and moves happen often; one serial looks
// like another's twin key. A card without a serial has its port in its key and no port.
const char* const kSerials[] = {"A", "B", "S", "S@1-3"};
const char* const kPorts[] = {"1-2", "1-3", "2-1"};

driverd::MirrorCard Card(FuzzInput& input) {
    driverd::MirrorCard card;
    card.card = input.Take<std::uint8_t>() % 8;
    const auto which = input.Take<std::uint8_t>();
    card.key = which % 5 < 4 ? kSerials[which % 5] : "1234:abcd@1-2";
    card.serial = card.key;
    if (which % 5 < 4) card.port = kPorts[input.Take<std::uint8_t>() % std::size(kPorts)];
    card.product = card.key.empty() ? "" : "Card " + card.key;
    card.vendorId = 0x1234;
    card.productId = input.Take<std::uint16_t>();
    card.inputs = input.Take<std::uint8_t>() % 40;
    card.outputs = input.Take<std::uint8_t>() % 40;
    for (unsigned n = input.Take<std::uint8_t>() % 10; n > 0; --n)
        card.rates.push_back(input.Take<std::uint32_t>() % 400000);
    std::sort(card.rates.begin(), card.rates.end());
    card.rates.erase(std::unique(card.rates.begin(), card.rates.end()), card.rates.end());
    card.stepUs = input.Take<std::uint16_t>() % 2000;
    return card;
}

struct Daemon {
    explicit Daemon(driverd::KeptState kept = {}, driverd::KeptNames names = {}) {
        auto owned = std::make_unique<FakeFeed>();
        feed = owned.get();
        core = std::make_unique<zeldaemon::DriverCore>(
            std::make_unique<driverd::LinuxAudioBackend>(std::move(owned), std::move(kept),
                                                         std::move(names)),
            kLogCapacity);
        std::string error;
        core->Backend().Attach(loop, &error);
        connection = core->OpenConnection();
    }
    std::uint32_t Ask(std::uint32_t code, const void* in, void* out) {
        const wire::RequestSizes& sizes = wire::kRequestSizes[wire::RequestIndex(code)];
        return core
            ->HandleInto(connection, code, in, sizes.inSize, static_cast<std::uint8_t*>(out),
                         sizes.outSize)
            .status;
    }

    NoLoop loop;
    FakeFeed* feed = nullptr;
    std::unique_ptr<zeldaemon::DriverCore> core;
    zeldaemon::ConnectionId connection = 0;
};

// The device list as the panel reads it: every listed id answers, once, at its rank.
void CheckDevices(Daemon& daemon) {
    _DEVICE_LIST list{};
    if (daemon.Ask(IOCTL_GET_DEVICE_LIST, nullptr, &list) != 0) std::abort();
    std::set<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < list.DeviceCount; ++i) {
        if (!ids.insert(list.DeviceIds[i]).second) std::abort();
        _ZEL_USB_DEVICE_PROPERTIES record{};
        if (daemon.Ask(IOCTL_GET_DEVICE_PROPERTIES, &list.DeviceIds[i], &record) != 0 ||
            record.Ranking != i)
            std::abort();
    }
    std::set<std::string> entries;
    for (const zeldaemon::DeviceEntry& entry : daemon.core->Backend().Devices())
        if (!entries.insert(std::to_string(entry.productId) + "#" + entry.serial).second)
            std::abort();
}

// The daemon made again from its state file, which must hold exactly what it had: a
// name that does not survive the file (bytes that are not UTF-8) is lost data. The
// strict dump throws, and so fails, for text that is not UTF-8.
std::unique_ptr<Daemon> Restart(Daemon& daemon) {
    const json saved = json::parse(daemon.core->Backend().Persistent().dump());
    driverd::KeptState kept;
    driverd::KeptNames names;
    std::string error;
    if (!driverd::KeptStateFromJson(saved, &kept, &error) ||
        !driverd::KeptNamesFromJson(saved, &names, &error))
        std::abort();
    auto again = std::make_unique<Daemon>(std::move(kept), std::move(names));
    if (again->core->Backend().Persistent() != saved) std::abort();
    return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    auto daemon = std::make_unique<Daemon>();
    std::map<std::uint32_t, std::vector<std::uint8_t>> lastOutput;  // by size: one per record
    std::vector<std::uint8_t> in;
    std::map<int, driverd::MirrorCard> present;  // by card number
    for (int step = 0; step < 64 && !input.Empty(); ++step) {
        const auto op = input.Take<std::uint8_t>();
        switch (op % 8) {
            case 0: {
                const driverd::MirrorCard card = Card(input);
                // A port holds one device: another one there has left.
                for (auto it = present.begin(); it != present.end();) {
                    const bool samePort = !card.port.empty() && it->second.port == card.port;
                    if (it->first != card.card && samePort && it->second.key != card.key) {
                        daemon->feed->listener_->CardLeft(it->first);
                        it = present.erase(it);
                    } else {
                        ++it;
                    }
                }
                // The same device announced again (same number, or same serial and port)
                // replaces itself; every other card stays.
                std::erase_if(present, [&](const auto& p) {
                    return p.first == card.card ||
                           (p.second.key == card.key && p.second.port == card.port);
                });
                present[card.card] = card;
                daemon->feed->listener_->CardArrived(card);
                break;
            }
            case 1: {
                const int number = input.Take<std::uint8_t>() % 8;
                present.erase(number);
                daemon->feed->listener_->CardLeft(number);
                break;
            }
            case 2:
                daemon->feed->running = input.Take<std::uint32_t>();
                daemon->feed->forced = input.Take<std::uint32_t>();
                daemon->feed->quantum = input.Take<std::uint16_t>();
                daemon->feed->listener_->RateMaybeChanged();
                break;
            case 3:
                daemon = Restart(*daemon);
                lastOutput.clear();
                present.clear();
                break;
            default: {
                const auto index = input.Take<std::uint8_t>() % std::size(wire::kRequestSizes);
                const wire::RequestSizes& sizes = wire::kRequestSizes[index];
                in.assign(sizes.inSize, 0);
                auto earlier = lastOutput.find(sizes.inSize);
                if ((op & 0x80) && earlier != lastOutput.end()) {
                    in = earlier->second;
                    const std::size_t at = input.Take<std::uint16_t>() % sizes.inSize;
                    const std::size_t count =
                        std::min<std::size_t>(input.Take<std::uint8_t>() % 16, sizes.inSize - at);
                    input.TakeInto(in.data() + at, count);
                } else {
                    input.TakeInto(in.data(), in.size());
                }
                std::vector<std::uint8_t> out(sizes.outSize);
                const zeldaemon::ReplyInfo reply = daemon->core->HandleInto(
                    daemon->connection, sizes.code, in.empty() ? nullptr : in.data(), sizes.inSize,
                    out.empty() ? nullptr : out.data(), sizes.outSize);
                if (reply.outLength > sizes.outSize) std::abort();
                if (reply.status == 0 && reply.outLength > 0) lastOutput[reply.outLength] = out;
                break;
            }
        }
        CheckDevices(*daemon);
        // Every card present is listed: none is lost to another's key.
        std::set<int> listed;
        const json status = *daemon->core->Backend().Command("status", json::object());
        for (const json& card : status["cards"]) listed.insert(card["card"].get<int>());
        std::set<int> expected;
        for (const auto& [number, card] : present) expected.insert(number);
        if (listed != expected) std::abort();
    }
    Restart(*daemon);
    return 0;
}
