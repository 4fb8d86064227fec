/*
 * Adapts a PipeWire session to the LiveFeed interface, all on the daemon's loop. Start builds the
 * session and its settings, profiler and node-property helpers, then hands each readiness of the
 * session's descriptor to Dispatch. Card events from the session reach the Listener with the
 * card's identity read from sysfs and its stream0 from procfs. Setting and headroom writes are
 * answered later, each within its own time limit. Stop tears everything down in reverse order, and
 * it is also what the destructor runs.
 */
#include "driverd/server/PwFeed.h"

#include <sys/epoll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <list>
#include <map>

#include "driverd/alsa/CardControls.h"
#include "driverd/alsa/ProcStream.h"
#include "driverd/alsa/SysfsUsb.h"
#include "driverd/pw/PwNodeProps.h"
#include "driverd/pw/PwProfiler.h"
#include "driverd/pw/PwSession.h"
#include "driverd/pw/PwSettings.h"
#include "driverd/server/CardClocks.h"

namespace driverd {
namespace {

using nlohmann::json;

// Parses a decimal number. It returns 0 when the text is absent or empty, when anything follows
// the digits, or when the value does not fit 32 bits. For example, "48000" gives 48000, and both
// "48k" and "4294967296" give 0. Callers therefore cannot tell a stored "0" from a missing key.
unsigned Number(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text->c_str(), &end, 10);
    // The upper bound keeps the cast from truncating where unsigned long is wider than unsigned.
    return *end == '\0' && value <= 0xFFFFFFFFul ? static_cast<unsigned>(value) : 0;
}

// Owns the session and every helper built on it. A null m_session marks a feed that was never
// started or is already stopped, and the getters then answer 0, nullopt or ENOTCONN.
class PwFeed final : public LiveFeed, public PwSession::Events {
public:
    explicit PwFeed(FeedRoots roots) : m_roots(std::move(roots)) {}
    ~PwFeed() override { Stop(); }

    // Always reports success and leaves the error string untouched. m_clocks is made before the
    // session because CardAppeared and CardGone use it without checking for null. Each helper
    // takes the session by reference and is attached only after it is built.
    bool Start(zeldaemon::BackendLoop& loop, Listener& listener, std::string*) override {
        m_loop = &loop;
        m_listener = &listener;
        // The session connects now or keeps retrying on its own: the daemon serves
        // (with no devices) while PipeWire is away.
        m_clocks = std::make_unique<CardClocks>(loop, [this](int card, const ClockSelector& clock) {
            m_listener->ClockChanged(card, clock);
        });
        m_session = std::make_unique<PwSession>(*this);
        m_settings = std::make_unique<PwSettings>(
            *m_session, [this](const std::string& key) { m_listener->SettingChanged(key); });
        m_settings->OnReady([this] { m_listener->ReadyForSettings(); });
        m_profiler = std::make_unique<PwProfiler>(*m_session);
        m_nodeProps = std::make_unique<PwNodeProps>(*m_session, [this](std::uint32_t) {
            m_listener->RateMaybeChanged();
            CheckHeadroom();
        });
        // One timer serves every pending headroom write; CheckHeadroom re-arms it for the earliest
        // deadline.
        m_headroomTimer = m_session->NewTimer([this] { CheckHeadroom(); });
        m_session->Attach(*m_settings);
        m_session->Attach(*m_profiler);
        m_session->Attach(*m_nodeProps);
        m_fd = m_session->Fd();
        m_loop->Watch(m_fd, EPOLLIN, [this](std::uint32_t) { m_session->Dispatch(); });
        // Dispatches once without waiting for the descriptor, so work already pending on the
        // session is not held until the next readiness.
        m_session->Dispatch();
        return true;
    }

    // Returns at once when already stopped, so a second call and the destructor after Stop do
    // nothing. The watch goes first, so no Dispatch can reach objects being destroyed. Pending
    // headroom waits are dropped without calling their done.
    void Stop() override {
        if (!m_session) return;
        m_loop->Unwatch(m_fd);
        m_session->Detach(*m_nodeProps);
        m_session->Detach(*m_profiler);
        m_session->Detach(*m_settings);
        m_headroomWaits.clear();
        m_headroomTimer.reset();
        // Marking every budget as over makes a setting answer that comes later skip arming its
        // timer, which clear() then destroys.
        for (Budget& budget : m_settingBudgets) *budget.over = true;  // timers go first
        m_settingBudgets.clear();
        m_clocks.reset();
        m_nodeProps.reset();
        m_profiler.reset();
        m_settings.reset();
        m_session.reset();
    }

    unsigned RunningRate(int card) const override {
        return m_nodeProps ? m_nodeProps->Rate(card) : 0;
    }
    // Each of these setting getters answers 0 when the key is unset, not numeric, or the feed is
    // stopped.
    unsigned ForcedRate() const override { return Setting("clock.force-rate"); }
    unsigned GraphRate() const override { return Setting("clock.rate"); }
    unsigned ForcedQuantum() const override { return Setting("clock.force-quantum"); }
    unsigned MaxQuantum() const override { return Setting("clock.max-quantum"); }
    unsigned RunningQuantum(int card) const override {
        return m_profiler ? m_profiler->Quantum(card) : 0;
    }
    std::uint64_t Dropouts(int card) override { return m_profiler ? m_profiler->Xruns(card) : 0; }

    // Each write shares an "over" flag between a timer armed for kSettingBudget and the write's
    // answer. Whichever comes first sets the flag. The timer calls done(ETIMEDOUT) only if no
    // answer came first, but the answer always calls done, so a slow server gets done called
    // twice.
    void WriteSetting(const std::string& key, unsigned value, Done done) override {
        if (!m_settings) return done(ENOTCONN);
        // A server that does not answer (stopped, stuck) must not hold the panel's request
        // past its limit: ETIMEDOUT at the deadline, the outcome again when it comes.
        std::erase_if(m_settingBudgets, [](const Budget& b) { return b.over && *b.over; });
        auto over = std::make_shared<bool>(false);
        auto timer = m_session->NewTimer([over, done] {
            if (*over) return;
            *over = true;
            done(ETIMEDOUT);
        });
        m_session->Arm(*timer, kSettingBudget);
        // raw stays valid while its budget is in the list. The answer reads it only when the flag
        // was still false, and such a budget has not been pruned yet.
        PwSession::Timer* raw = timer.get();
        m_settingBudgets.push_back({over, std::move(timer)});
        m_settings->Write(key, std::to_string(value), [this, over, raw, done](int error) {
            const bool late = *over;
            *over = true;
            // Arming for 0 cancels the budget timer, so it cannot also answer.
            if (!late) m_session->Arm(*raw, std::chrono::milliseconds(0));
            // The error's sign is dropped: -5 and 5 both give 5, and 0 means success.
            done(static_cast<std::uint32_t>(error < 0 ? -error : error));
        });
    }

    // Answers ENOTCONN without a connected session and ENODEV when SetHeadroom refuses the card.
    // Every wait gets the same budget and is appended in time order, so the list stays sorted by
    // deadline. The timer is armed only for the first wait; later ones rely on CheckHeadroom
    // re-arming it for the front.
    void WriteHeadroom(int card, unsigned frames, Done done) override {
        if (!m_nodeProps || !m_session->IsConnected()) return done(ENOTCONN);
        if (!m_nodeProps->SetHeadroom(card, frames)) return done(ENODEV);
        m_headroomWaits.push_back(
            {card, frames, std::chrono::steady_clock::now() + kHeadroomBudget, std::move(done)});
        if (m_headroomWaits.size() == 1) m_session->Arm(*m_headroomTimer, kHeadroomBudget);
        // The same value is not reported again: look once the server has handled it.
        m_session->Sync([this](int) { CheckHeadroom(); });
    }

    // Reports a value only when every node of the card has the same headroom. Nodes at 256 and 256
    // give 256; nodes at 256 and 512, a node without a value, or a card with no nodes give
    // nullopt.
    std::optional<unsigned> Headroom(int card) const override {
        if (!m_nodeProps || !m_session) return std::nullopt;
        std::optional<unsigned> common;
        for (const PwNode* node : m_session->Nodes(card)) {
            const std::optional<std::uint32_t> frames = m_nodeProps->Headroom(node->id);
            if (!frames || (common && *common != *frames)) return std::nullopt;
            common = *frames;
        }
        return common;
    }

    unsigned DefaultQuantum() const override { return Setting("clock.quantum"); }
    int JackClients() const override { return m_session ? m_session->JackClients() : 0; }

    QuantumServer Server() const override {
        QuantumServer server;
        if (!m_session) return server;
        server.version = m_session->ServerVersion();
        // True unless the property is exactly "false", which includes the case where it is absent.
        server.powerOfTwo = m_session->CoreProperty("clock.power-of-two-quantum") != "false";
        if (unsigned limit = Number(m_session->CoreProperty("default.clock.quantum-limit")))
            server.limit = limit;
        return server;
    }

    // Reads stream0 afresh on each call. A read that fails counts as not streaming, and its error
    // is discarded.
    bool Streaming(int card) const override {
        std::string error;
        const std::optional<StreamInfo> stream = ReadStream0(m_roots.procfs, card, &error);
        return stream && stream->Running();
    }

    std::uint32_t WriteClock(int card, unsigned index, ClockReport report) override {
        return m_clocks ? m_clocks->Write(card, index, std::move(report)) : ENODEV;
    }

    // problems lists the unreachable session first, then each card in m_skipped with its reason.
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

    // A card without a USB identity is only recorded in m_skipped and is never reported. A stream0
    // that fails to read still reports the card, with its channels and rates left unset, and also
    // lists it in problems. The port is kept only with a real serial; otherwise the key serves as
    // the serial.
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
        mirror.clockError = m_clocks->Open(card, &mirror.clock);
        m_listener->CardArrived(mirror);
    }

    void CardGone(int card) override {
        m_skipped.erase(card);
        // A card that takes its number later is not given this one's headroom.
        if (m_nodeProps) m_nodeProps->Forget(card);
        m_clocks->Close(card);
        m_listener->CardLeft(card);
    }

    void NodeChanged(const PwNode&) override { m_listener->RateMaybeChanged(); }
    // Whether the session connected or dropped, the listener re-reads the rate and the settings.
    void Connected(bool) override {
        m_listener->RateMaybeChanged();
        m_listener->ReadyForSettings();
    }
    void JackClientsChanged(int) override { m_listener->JackClientsChanged(); }

    // Answers the headroom writes whose nodes all report the value, and those whose
    // time is up (a node that does not take it).
    void CheckHeadroom() {
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::pair<Done, std::uint32_t>> answers;
        for (auto wait = m_headroomWaits.begin(); wait != m_headroomWaits.end();) {
            // An absent headroom compares unequal, so it counts as not taken.
            const bool took = Headroom(wait->card) == wait->frames;
            if (!took && now < wait->deadline) {
                ++wait;
                continue;
            }
            // Answers are collected and called only after the list and the timer are settled, so a
            // done that issues another write finds consistent state.
            answers.emplace_back(std::move(wait->done), took ? 0u : std::uint32_t{EIO});
            wait = m_headroomWaits.erase(wait);
        }
        if (m_headroomTimer) {
            // Waits are in deadline order; arming for 0 cancels.
            const auto next = m_headroomWaits.empty()
                                  ? std::chrono::milliseconds(0)
                                  : std::max(std::chrono::milliseconds(1),
                                             std::chrono::ceil<std::chrono::milliseconds>(
                                                 m_headroomWaits.front().deadline - now));
            m_session->Arm(*m_headroomTimer, next);
        }
        for (auto& [done, status] : answers) done(status);
    }

    FeedRoots m_roots;
    zeldaemon::BackendLoop* m_loop = nullptr;
    Listener* m_listener = nullptr;
    int m_fd = -1;
    std::unique_ptr<PwSession> m_session;
    std::unique_ptr<PwSettings> m_settings;
    std::unique_ptr<PwProfiler> m_profiler;
    std::unique_ptr<PwNodeProps> m_nodeProps;
    std::map<int, std::string> m_skipped;  // cards seen but not served, and why
    std::unique_ptr<CardClocks> m_clocks;
    // A node that does not take a headroom must not hold the panel's request.
    static constexpr std::chrono::milliseconds kHeadroomBudget{300};
    struct HeadroomWait {
        int card = -1;
        unsigned frames = 0;
        std::chrono::steady_clock::time_point deadline;
        Done done;
    };
    // Entries are erased mid-iteration and stay in deadline order.
    std::list<HeadroomWait> m_headroomWaits;
    std::unique_ptr<PwSession::Timer> m_headroomTimer;
    static constexpr std::chrono::milliseconds kSettingBudget{400};
    struct Budget {
        std::shared_ptr<bool> over;  // answered, or its deadline passed
        std::unique_ptr<PwSession::Timer> timer;
    };
    std::list<Budget> m_settingBudgets;
};

}  // namespace

// The class stays private to this file; callers see only the LiveFeed.
std::unique_ptr<LiveFeed> MakePwFeed(FeedRoots roots) {
    return std::make_unique<PwFeed>(std::move(roots));
}

}  // namespace driverd
