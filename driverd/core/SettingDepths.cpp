// The depths' half of SettingWrites: the ASIO and WDM depths as PipeWire quanta, the
// stream depth as the card nodes' headroom, each reported as it runs.
#include <algorithm>
#include <cerrno>

#include "driverd/core/Quantum.h"
#include "driverd/core/SettingWrites.h"
#include "driverd/core/SettingWritesKit.h"
#include "wire/ZivuUsbRecords.h"

namespace driverd {

using namespace settings;

std::uint32_t SettingWrites::FramesFor(std::uint32_t us) const {
    return QuantumFor(us, m_host.CurrentRate(), m_host.Feed().Server()).frames;
}

std::uint32_t SettingWrites::RunsAs(std::uint32_t frames) const {
    return frames == 0 ? 0 : FramesFor(UsOf(frames, m_host.CurrentRate()));
}

std::uint32_t SettingWrites::ShownDepthUs(bool asio) const {
    LiveFeed& feed = m_host.Feed();
    const std::uint32_t chosenUs = asio ? m_chosen.asioUs : m_chosen.wdmUs;
    std::uint32_t frames = chosenUs ? FramesFor(chosenUs) : 0;
    if (frames == 0) frames = asio ? feed.ForcedQuantum() : feed.MaxQuantum();
    const std::vector<const MirrorCard*> cards = m_host.Cards();
    if (frames == 0 && !cards.empty()) frames = feed.RunningQuantum(cards.front()->card);
    // Nothing forced and nothing running: a client would get the graph's default.
    if (frames == 0 && asio) frames = feed.DefaultQuantum();
    return UsOf(frames, m_host.CurrentRate());
}

Outcome SettingWrites::GetAudioBuffer(Request& request, bool asio) const {
    const std::uint32_t us = ShownDepthUs(asio);
    // A depth the daemon cannot tell is not made up.
    if (us == 0) return Refuse(ENODATA);
    _AUDIO_BUFFER_INFO info{};
    info.CurrentUs = us;  // granularity 0: the panel's sample count is the quantum
    Write(request.out, info);
    return Ok();
}

Outcome SettingWrites::SetAudioBuffer(Request& request, bool asio) {
    const auto info = Read<_AUDIO_BUFFER_INFO>(request.in);
    if (!AllZero(info.Reserved1) || !AllZero(info.Reserved2) || info.SampleGranularity != 0 ||
        info.CurrentUs < kAudioMinimumUs || info.CurrentUs > kAudioMaximumUs)
        return Refuse(EINVAL);
    const std::uint32_t us = info.CurrentUs;
    const std::uint32_t frames = FramesFor(us);
    if (frames == 0) return Refuse(ENOTCONN);  // no rate known: PipeWire is away
    LiveFeed& feed = m_host.Feed();
    std::uint32_t& chosen = asio ? m_chosen.asioUs : m_chosen.wdmUs;
    // The ASIO depth is a pro-audio client's: without one it waits for one to come.
    if (asio && feed.JackClients() == 0) {
        if (chosen == us) return Ok();
        chosen = us;
        return Changed();
    }
    std::weak_ptr<int> alive = m_alive;
    return Later(request, [&](Answer answer) {
        feed.WriteSetting(asio ? kForceQuantum : kMaxQuantum, frames,
                          [this, alive, asio, us, answer](std::uint32_t status) {
                              if (status != 0 || alive.expired())
                                  return answer(Refuse(status ? status : EIO));
                              (asio ? m_chosen.asioUs : m_chosen.wdmUs) = us;
                              answer(Changed());
                          });
    });
}

std::uint32_t SettingWrites::StreamStepUs() const {
    const std::vector<const MirrorCard*> cards = m_host.Cards();
    return cards.empty() || cards.front()->stepUs == 0 ? kFallbackStepUs : cards.front()->stepUs;
}

std::uint32_t SettingWrites::HeadroomFrames(std::uint32_t us) const {
    return static_cast<std::uint32_t>(std::uint64_t{us} * m_host.CurrentRate() / 1000000);
}

Outcome SettingWrites::GetStreamBuffer(Request& request) const {
    const std::uint32_t step = StreamStepUs();
    std::uint32_t current = 0;
    const std::vector<const MirrorCard*> cards = m_host.Cards();
    if (!cards.empty()) {
        auto chosen = m_chosen.devices.find(cards.front()->key);
        const std::optional<unsigned> frames = m_host.Feed().Headroom(cards.front()->card);
        if (chosen != m_chosen.devices.end() && frames &&
            *frames == HeadroomFrames(chosen->second.streamUs))
            current = chosen->second.streamUs;
        else if (frames)
            // What the nodes keep, in whole steps.
            current = std::min(UsOf(*frames, m_host.CurrentRate()) / step * step, kStreamMaximumUs);
    }
    Write(request.out, _STREAM_BUFFER_INFO{0, kStreamMaximumUs, step, current});
    return Ok();
}

Outcome SettingWrites::SetStreamBuffer(Request& request) {
    const auto info = Read<_STREAM_BUFFER_INFO>(request.in);
    const std::uint32_t step = StreamStepUs();
    if (info.MinimumUs != 0 || info.MaximumUs != kStreamMaximumUs || info.StepUs != step ||
        info.CurrentUs > kStreamMaximumUs || info.CurrentUs % step != 0)
        return Refuse(EINVAL);
    const std::vector<const MirrorCard*> cards = m_host.Cards();
    if (cards.empty()) return Refuse(ENODEV);
    if (m_host.CurrentRate() == 0) return Refuse(ENOTCONN);
    const std::uint32_t us = info.CurrentUs;
    const std::uint32_t frames = HeadroomFrames(us);
    std::weak_ptr<int> alive = m_alive;
    return Later(request, [&](Answer answer) {
        // Every card's nodes; the first failure is the answer.
        struct Tally {
            std::size_t left;
            std::uint32_t status = 0;
        };
        auto tally = std::make_shared<Tally>(Tally{cards.size()});
        for (const MirrorCard* card : cards) {
            m_host.Feed().WriteHeadroom(
                card->card, frames,
                [this, alive, tally, key = card->key, us, answer](std::uint32_t status) {
                    if (alive.expired()) status = EIO;
                    if (status == 0)
                        m_chosen.devices[key].streamUs = us;
                    else if (tally->status == 0)
                        tally->status = status;
                    if (--tally->left == 0)
                        answer(tally->status ? Refuse(tally->status) : Changed());
                });
        }
    });
}

// A quantum another program wrote becomes the chosen depth, unless the chosen one already
// runs as it (the server rounds both alike): then there is nothing to adopt or write back.
void SettingWrites::AdoptDepth(std::uint32_t frames, std::uint32_t* chosenUs) {
    const std::uint32_t us = UsOf(frames, m_host.CurrentRate());
    if (us != 0 && FramesFor(*chosenUs) != RunsAs(frames)) *chosenUs = us;
}

}  // namespace driverd
