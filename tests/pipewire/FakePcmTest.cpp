// The fake card's PCM on its own, opened through alsa-lib as PipeWire opens it: its
// position runs in real time, so a playback that is not refilled runs dry and a capture
// that is not read overflows, each an xrun that alsa-lib reports and the card counts.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/WaitUntil.h"
#include "support/pipewire/PipeWireFixture.h"

namespace {

// Opens the card's PCM in one direction with a buffer of `latencyUs`, ready to start.
snd_pcm_t* OpenPcm(snd_pcm_stream_t stream, unsigned channels, unsigned latencyUs) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "zelcard:7,4,2", stream, SND_PCM_NONBLOCK) < 0) return nullptr;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                           48000, 0, latencyUs) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

TEST(FakePcmTest, RunsDryOrOverflowsWhenTheClientFallsBehind) {
    zeltest::PipeWireFixture card;  // the plugins only; no stack is started
    card.Plug(zeltest::FakeUsbCard{});
    card.UseInThisProcess();

    snd_pcm_t* playback = OpenPcm(SND_PCM_STREAM_PLAYBACK, 4, 50000);
    ASSERT_NE(playback, nullptr);
    std::vector<std::int16_t> silence(4 * 480);
    ASSERT_EQ(snd_pcm_writei(playback, silence.data(), 480), 480);
    ASSERT_EQ(snd_pcm_start(playback), 0);
    // Nothing more is written: once the 10 ms are played the card has run dry.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return snd_pcm_avail_update(playback) == -EPIPE; }));
    EXPECT_EQ(snd_pcm_state(playback), SND_PCM_STATE_XRUN);
    EXPECT_EQ(card.Xruns(7), 1u);
    // Recovered, it plays again.
    ASSERT_EQ(snd_pcm_prepare(playback), 0);
    EXPECT_EQ(snd_pcm_writei(playback, silence.data(), 480), 480);
    snd_pcm_close(playback);

    // The longest buffer the card takes (about 170 ms here) to read in time: with a
    // short one, a test process held up on a loaded machine overflowed before its first
    // read.
    snd_pcm_t* capture = OpenPcm(SND_PCM_STREAM_CAPTURE, 2, 500000);
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(snd_pcm_start(capture), 0);
    std::vector<std::int16_t> frames(2 * 48000);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return snd_pcm_avail_update(capture) > 0; }));
    EXPECT_GT(snd_pcm_readi(capture, frames.data(), 48000), 0);  // silence, read in time
    EXPECT_TRUE(zeltest::WaitUntil([&] { return snd_pcm_avail_update(capture) == -EPIPE; }));
    EXPECT_EQ(card.Xruns(7), 2u);
    snd_pcm_close(capture);
}

}  // namespace
