// SettingWrites: the requests it owns, the rate and its mode, the clock master and the
// clock source; putting the chosen settings into effect again; adopting outside changes.
#include "driverd/core/SettingWrites.h"

#include <algorithm>
#include <cerrno>

#include "driverd/core/SettingWritesKit.h"
#include "wire/ZivuUsbRecords.h"

namespace driverd {

using namespace settings;

SettingWrites::SettingWrites(SettingHost& host, ChosenSettings& chosen)
    : m_host(host), m_chosen(chosen) {}

SettingWrites::~SettingWrites() = default;

std::optional<Outcome> SettingWrites::Handle(Request& request) {
    switch (request.code) {
        case IOCTL_GET_RATE_SELECTION_MODE:
            Write(request.out, _SETTING_VALUE{0, m_chosen.rateMode});
            return Ok();
        case IOCTL_SET_RATE_SELECTION_MODE:
            return SetRateMode(request);
        case IOCTL_SET_SAMPLE_RATE:
            return SetRate(request);
        case IOCTL_GET_CLOCK_MASTER: {
            _CLOCK_MASTER_INFO info{};
            info.ClockMaster = m_chosen.clockMaster;
            Write(request.out, info);
            return Ok();
        }
        case IOCTL_SET_CLOCK_MASTER:
            return SetClockMaster(request);
        case IOCTL_GET_ASIO_BUFFER:
        case IOCTL_GET_WDM_BUFFER:
            return GetAudioBuffer(request, request.code == IOCTL_GET_ASIO_BUFFER);
        case IOCTL_SET_ASIO_BUFFER:
        case IOCTL_SET_WDM_BUFFER:
            return SetAudioBuffer(request, request.code == IOCTL_SET_ASIO_BUFFER);
        case IOCTL_GET_STREAM_BUFFER:
            return GetStreamBuffer(request);
        case IOCTL_SET_STREAM_BUFFER:
            return SetStreamBuffer(request);
        case IOCTL_SET_SYNC_MODE:
            return SetSyncMode(request);
        default:
            return std::nullopt;
    }
}

// An answer given while `start` runs is returned at once; a later one finishes the
// request, which waits meanwhile without holding up other clients. A write that succeeds
// after its request was answered (ETIMEDOUT at its deadline) is announced instead.
Outcome SettingWrites::Later(Request& request, const std::function<void(Answer)>& start) {
    struct State {
        bool deferred = false;
        bool answered = false;
        std::optional<Outcome> now;
        std::unique_ptr<zeldaemon::Completion> completion;
    };
    auto state = std::make_shared<State>();
    std::weak_ptr<int> alive = m_alive;
    start([this, alive, state](Outcome outcome) {
        if (state->answered) {
            if (outcome.status == 0 && outcome.event != 0 && !alive.expired())
                m_host.Announce().Changed(outcome.event);
            return;
        }
        state->answered = true;
        if (!state->deferred) {
            state->now = outcome;
        } else if (state->completion) {
            state->completion->Finish(outcome, nullptr, 0);
            state->completion.reset();
        }
    });
    if (state->now) return *state->now;
    state->completion = request.Defer();
    state->deferred = true;
    return Ok();
}

Outcome SettingWrites::SetRate(Request& request) {
    const std::uint32_t rate = Read<_SETTING_VALUE>(request.in).Value;
    // In automatic mode PipeWire picks the rate; the panel offers no choice then.
    if (m_chosen.rateMode != 0) return Refuse(EPERM);
    const std::vector<unsigned> offered = m_host.OfferedRates();
    // PipeWire itself would run any rate, even one the card cannot.
    if (std::find(offered.begin(), offered.end(), rate) == offered.end()) return Refuse(EINVAL);
    LiveFeed& feed = m_host.Feed();
    for (const MirrorCard* card : m_host.Cards())
        // A program holding the card directly would not follow PipeWire's rate.
        if (feed.RunningRate(card->card) == 0 && feed.Streaming(card->card))
            return Refuse(ZIVU_STATUS_STREAMING);
    if (rate == m_chosen.rate && feed.ForcedRate() == rate) return Ok();
    std::weak_ptr<int> alive = m_alive;
    return Later(request, [&](Answer answer) {
        feed.WriteSetting(kForceRate, rate, [this, alive, rate, answer](std::uint32_t status) {
            if (status != 0 || alive.expired()) return answer(Refuse(status ? status : EIO));
            m_chosen.rate = rate;
            answer(Changed());
        });
    });
}

Outcome SettingWrites::SetRateMode(Request& request) {
    const std::uint32_t mode = Read<_SETTING_VALUE>(request.in).Value;
    if (mode > 1) return Refuse(EINVAL);
    if (mode == m_chosen.rateMode) return Ok();
    // Automatic forces no rate; manual forces the chosen one again, when there is one.
    std::uint32_t forced = 0;
    if (mode == 0) {
        const std::vector<unsigned> offered = m_host.OfferedRates();
        if (std::find(offered.begin(), offered.end(), m_chosen.rate) != offered.end())
            forced = m_chosen.rate;
        else
            m_chosen.rate = 0;
        if (forced == 0) {
            m_chosen.rateMode = mode;
            return Changed();
        }
    }
    std::weak_ptr<int> alive = m_alive;
    return Later(request, [&](Answer answer) {
        m_host.Feed().WriteSetting(kForceRate, forced,
                                   [this, alive, mode, answer](std::uint32_t status) {
                                       if (status != 0 || alive.expired())
                                           return answer(Refuse(status ? status : EIO));
                                       m_chosen.rateMode = mode;
                                       answer(Changed());
                                   });
    });
}

Outcome SettingWrites::SetClockMaster(Request& request) {
    const auto info = Read<_CLOCK_MASTER_INFO>(request.in);
    // Linux has no clock master to set: the choice is kept for the panel.
    if (!AllZero(info.Reserved1) || !AllZero(info.Reserved2) || info.ClockMaster > 1)
        return Refuse(EINVAL);
    if (info.ClockMaster == m_chosen.clockMaster) return Ok();
    m_chosen.clockMaster = info.ClockMaster;
    return Changed();
}

Outcome SettingWrites::SetSyncMode(Request& request) {
    const auto selection = Read<_SYNC_MODE_SELECTION>(request.in);
    const MirrorCard* card = m_host.CardOfDevice(selection.DeviceId);
    if (!card) return Refuse(ENODEV);
    if (card->clockError != 0) return Refuse(static_cast<std::uint32_t>(card->clockError));
    const ClockSelector& clock = card->clock;
    const std::size_t count = clock.present ? clock.sources.size() : 1;
    const std::uint32_t index = selection.SourceId - 1;
    if (selection.SourceContext != selection.DeviceId || selection.SourceId == 0 || index >= count)
        return Refuse(EINVAL);
    // The panel sends every device's current source along with the one it changes.
    if (!clock.present || index == clock.current) return Ok();
    // A source without a signal cannot clock the card.
    if (!clock.sources[index].valid) return Refuse(EINVAL);
    LiveFeed& feed = m_host.Feed();
    // Switching the clock under a running stream would be heard.
    if (feed.Streaming(card->card)) return Refuse(ZIVU_STATUS_STREAMING);
    const int number = card->card;
    const std::string key = card->key;
    const std::string name = clock.sources[index].name;
    std::weak_ptr<int> alive = m_alive;
    std::uint32_t refused = 0;
    const Outcome outcome = Later(request, [&](Answer answer) {
        refused = feed.WriteClock(number, index,
                                  [this, alive, number, index, key, name, answer](
                                      CardControls::WriteKind kind, std::uint32_t status) {
                                      if (alive.expired()) return;
                                      if (kind == CardControls::WriteKind::TimedOut)
                                          return answer(Refuse(ETIMEDOUT));
                                      if (status == 0) {
                                          m_host.SourceSelected(number, index);
                                          m_chosen.devices[key].clockSource = name;
                                      }
                                      // Landed after its answer: announced by Later.
                                      answer(status ? Refuse(status) : Changed());
                                  });
        if (refused != 0) answer(Refuse(refused));
    });
    return outcome;
}

void SettingWrites::Reapply() {
    LiveFeed& feed = m_host.Feed();
    auto ignore = [](std::uint32_t) {};
    if (m_chosen.rateMode == 0 && m_chosen.rate != 0 && feed.ForcedRate() != m_chosen.rate)
        feed.WriteSetting(kForceRate, m_chosen.rate, ignore);
    if (m_chosen.asioUs != 0 && feed.JackClients() > 0)
        if (const std::uint32_t frames = FramesFor(m_chosen.asioUs);
            frames != 0 && RunsAs(feed.ForcedQuantum()) != frames)
            feed.WriteSetting(kForceQuantum, frames, ignore);
    if (m_chosen.wdmUs != 0)
        if (const std::uint32_t frames = FramesFor(m_chosen.wdmUs);
            frames != 0 && RunsAs(feed.MaxQuantum()) != frames)
            feed.WriteSetting(kMaxQuantum, frames, ignore);
    for (const MirrorCard* card : m_host.Cards()) {
        auto chosen = m_chosen.devices.find(card->key);
        if (chosen == m_chosen.devices.end() || chosen->second.streamUs == 0) continue;
        const std::uint32_t frames = HeadroomFrames(chosen->second.streamUs);
        if (frames != 0 && feed.Headroom(card->card) != frames)
            feed.WriteHeadroom(card->card, frames, ignore);
    }
}

void SettingWrites::CardArrived(const MirrorCard& card) {
    LiveFeed& feed = m_host.Feed();
    auto chosen = m_chosen.devices.find(card.key);
    if (chosen == m_chosen.devices.end()) return;
    if (const std::uint32_t frames = HeadroomFrames(chosen->second.streamUs);
        frames != 0 && feed.Headroom(card.card) != frames)
        feed.WriteHeadroom(card.card, frames, [](std::uint32_t) {});
    // The preferred source again, when it has a signal now.
    const ClockSelector& clock = card.clock;
    if (!clock.present || chosen->second.clockSource.empty()) return;
    for (unsigned i = 0; i < clock.sources.size(); ++i)
        if (clock.sources[i].name == chosen->second.clockSource && clock.sources[i].valid &&
            i != clock.current) {
            feed.WriteClock(card.card, i, [](CardControls::WriteKind, std::uint32_t) {});
            break;
        }
}

void SettingWrites::SettingChanged(const std::string& key) {
    LiveFeed& feed = m_host.Feed();
    const ChosenSettings before = m_chosen;
    if (key == kForceRate) {
        // A rate forced elsewhere is a manual choice; one taken away leaves none chosen.
        if (const unsigned forced = feed.ForcedRate()) {
            m_chosen.rateMode = 0;
            m_chosen.rate = forced;
        } else if (m_chosen.rateMode == 0) {
            m_chosen.rate = 0;
        }
    } else if (key == kForceQuantum) {
        // A pro-audio client's buffer size (jack_bufsize writes this key).
        if (const unsigned forced = feed.ForcedQuantum()) AdoptDepth(forced, &m_chosen.asioUs);
    } else if (key == kMaxQuantum) {
        if (const unsigned most = feed.MaxQuantum()) AdoptDepth(most, &m_chosen.wdmUs);
    } else {
        return;
    }
    const bool moved = before.rateMode != m_chosen.rateMode || before.rate != m_chosen.rate ||
                       before.asioUs != m_chosen.asioUs || before.wdmUs != m_chosen.wdmUs;
    if (moved)
        m_host.Announce().Changed(wire::kEventConfigurationChanged);
    else
        m_host.Announce().Notify(wire::kEventConfigurationChanged);
}

void SettingWrites::ClockChanged(const MirrorCard& card) {
    const ClockSelector& clock = card.clock;
    if (clock.present && clock.current < clock.sources.size()) {
        std::string& wanted = m_chosen.devices[card.key].clockSource;
        if (wanted != clock.sources[clock.current].name) {
            wanted = clock.sources[clock.current].name;
            m_host.Announce().Changed(wire::kEventConfigurationChanged);
            return;
        }
    }
    // A validity moved, or the write the daemon made itself.
    m_host.Announce().Notify(wire::kEventConfigurationChanged);
}

void SettingWrites::JackClientsChanged() {
    LiveFeed& feed = m_host.Feed();
    if (m_chosen.asioUs == 0) return;
    const std::uint32_t frames = FramesFor(m_chosen.asioUs);
    if (feed.JackClients() > 0) {
        Reapply();
    } else if (frames != 0 && RunsAs(feed.ForcedQuantum()) == frames) {
        // The last pro-audio client went: the desktop's quantum is free again.
        feed.WriteSetting(kForceQuantum, 0, [](std::uint32_t) {});
    }
}

}  // namespace driverd
