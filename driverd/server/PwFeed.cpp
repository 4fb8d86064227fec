#include "driverd/server/PwFeed.h"

#include <sys/epoll.h>

#include <cstdlib>
#include <map>

#include "driverd/alsa/CardControls.h"
#include "driverd/alsa/ProcStream.h"
#include "driverd/alsa/SysfsUsb.h"
#include "driverd/pw/PwNodeProps.h"
#include "driverd/pw/PwProfiler.h"
#include "driverd/pw/PwSession.h"
#include "driverd/pw/PwSettings.h"

namespace driverd {
namespace {

using nlohmann::json;

unsigned Number(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text->c_str(), &end, 10);
    return *end == '\0' && value <= 0xFFFFFFFFul ? static_cast<unsigned>(value) : 0;
}

class PwFeed final : public LiveFeed, public PwSession::Events {
public:
    explicit PwFeed(FeedRoots roots) : m_roots(std::move(roots)) {}
    ~PwFeed() override { Stop(); }

    bool Start(zeldaemon::BackendLoop& loop, Listener& listener, std::string*) override {
        m_loop = &loop;
        m_listener = &listener;
        // The session connects now or keeps retrying on its own: the daemon serves
        // (with no devices) while PipeWire is away.
        m_session = std::make_unique<PwSession>(*this);
        m_settings = std::make_unique<PwSettings>(
            *m_session, [this](const std::string&) { m_listener->RateMaybeChanged(); });
        m_profiler = std::make_unique<PwProfiler>(*m_session);
        m_nodeProps = std::make_unique<PwNodeProps>(
            *m_session, [this](std::uint32_t) { m_listener->RateMaybeChanged(); });
        m_session->Attach(*m_settings);
        m_session->Attach(*m_profiler);
        m_session->Attach(*m_nodeProps);
        m_fd = m_session->Fd();
        m_loop->Watch(m_fd, EPOLLIN, [this](std::uint32_t) { m_session->Dispatch(); });
        m_session->Dispatch();
        return true;
    }

    void Stop() override {
        if (!m_session) return;
        m_loop->Unwatch(m_fd);
        m_session->Detach(*m_nodeProps);
        m_session->Detach(*m_profiler);
        m_session->Detach(*m_settings);
        m_nodeProps.reset();
        m_profiler.reset();
        m_settings.reset();
        m_session.reset();
    }

    unsigned RunningRate(int card) const override {
        return m_nodeProps ? m_nodeProps->Rate(card) : 0;
    }
    unsigned ForcedRate() const override { return Setting("clock.force-rate"); }
    unsigned GraphRate() const override { return Setting("clock.rate"); }
    unsigned ForcedQuantum() const override { return Setting("clock.force-quantum"); }
    unsigned MaxQuantum() const override { return Setting("clock.max-quantum"); }
    unsigned RunningQuantum(int card) const override {
        return m_profiler ? m_profiler->Quantum(card) : 0;
    }
    std::uint64_t Dropouts(int card) override { return m_profiler ? m_profiler->Xruns(card) : 0; }

    json Status() const override {
        json status{{"pipewire", m_session && m_session->IsConnected()}};
        json problems = json::array();
        if (!m_session || !m_session->IsConnected())
            problems.push_back("PipeWire is not reachable (XDG_RUNTIME_DIR, PIPEWIRE_REMOTE)");
        else
            status["pipewire_version"] = m_session->ServerVersion();
        for (const auto& [card, reason] : m_skipped)
            problems.push_back("card " + std::to_string(card) + ": " + reason);
        status["problems"] = problems;
        return status;
    }

private:
    unsigned Setting(const char* key) const {
        return m_settings ? Number(m_settings->Read(key)) : 0;
    }

    void CardAppeared(int card) override {
        std::string error;
        auto usb = ReadUsbIdentity(m_roots.sysfs, card, &error);
        if (!usb) {
            m_skipped[card] = error;
            return;
        }
        m_skipped.erase(card);
        MirrorCard mirror;
        mirror.card = card;
        mirror.key = usb->key;
        mirror.port = usb->serial.empty() ? std::string() : usb->portPath;
        mirror.serial = usb->serial.empty() ? usb->key : usb->serial;
        mirror.product = usb->product;
        mirror.vendorId = usb->vendorId;
        mirror.productId = usb->productId;
        if (auto stream = ReadStream0(m_roots.procfs, card, &error)) {
            mirror.inputs = stream->capture.channels;
            mirror.outputs = stream->playback.channels;
            mirror.rates = stream->OfferedRates();
            mirror.stepUs = stream->StepUs();
        } else {
            m_skipped[card] = "stream0: " + error;
        }
        int clockError = 0;
        if (auto controls = CardControls::Open(card, &clockError))
            clockError = controls->Read(&mirror.clock);
        mirror.clockError = clockError;
        m_listener->CardArrived(mirror);
    }

    void CardGone(int card) override {
        m_skipped.erase(card);
        m_listener->CardLeft(card);
    }

    void NodeChanged(const PwNode&) override { m_listener->RateMaybeChanged(); }
    void Connected(bool) override { m_listener->RateMaybeChanged(); }

    FeedRoots m_roots;
    zeldaemon::BackendLoop* m_loop = nullptr;
    Listener* m_listener = nullptr;
    int m_fd = -1;
    std::unique_ptr<PwSession> m_session;
    std::unique_ptr<PwSettings> m_settings;
    std::unique_ptr<PwProfiler> m_profiler;
    std::unique_ptr<PwNodeProps> m_nodeProps;
    std::map<int, std::string> m_skipped;  // cards seen but not served, and why
};

}  // namespace

std::unique_ptr<LiveFeed> MakePwFeed(FeedRoots roots) {
    return std::make_unique<PwFeed>(std::move(roots));
}

}  // namespace driverd
