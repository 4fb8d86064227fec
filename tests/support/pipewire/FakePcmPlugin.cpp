// An ALSA ioplug PCM that plays a USB card's stream in real time: the hardware position
// moves with the monotonic clock from the start, so a client that falls behind (playback
// runs dry, capture overflows) gets a real xrun, counted in the card's `xruns` file.
// Samples written are dropped; capture delivers silence.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "support/pipewire/FakeCardState.h"

namespace {

// Per-stream state reached through io.private_data; created in Open and freed only by Close.
struct FakePcm {
    snd_pcm_ioplug_t io{};
    std::string xrunsPath;
    // Monotonic time of the last Start; FramesSinceStart measures from here.
    timespec started{};
    snd_pcm_uframes_t startPosition = 0;  // the hardware position at the start
    // True between Start and Stop or Prepare; while false, Pointer reports io->hw_ptr unchanged.
    bool running = false;
    // Set by Pointer when it detects an xrun and cleared only by Prepare, so each Pointer call in
    // between returns -EPIPE and the xrun is counted once.
    bool inXrun = false;
};

FakePcm* Self(snd_pcm_ioplug_t* io) { return static_cast<FakePcm*>(io->private_data); }

// Converts elapsed monotonic time to frames at io.rate, dividing down to microseconds first: 10 ms
// at 48000 Hz is 10000000 ns, then 10000 us, then 10000 * 48000 / 1000000 = 480 frames.
snd_pcm_uframes_t FramesSinceStart(const FakePcm* pcm) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns =
        (now.tv_sec - pcm->started.tv_sec) * 1000000000LL + (now.tv_nsec - pcm->started.tv_nsec);
    return static_cast<snd_pcm_uframes_t>(ns / 1000 * pcm->io.rate / 1000000);
}

// Makes the timerfd fire once per period so that poll wakes the client as the position advances;
// an itimerspec with no interval and no value disarms it. For 480-frame periods at 48000 Hz the
// interval is 480 * 1000000000 / 48000 = 10000000 ns, split into 0 s and 10000000 ns.
void ArmTimer(FakePcm* pcm, bool on) {
    itimerspec period{};
    if (on) {
        const long ns = static_cast<long>(pcm->io.period_size * 1000000000ULL / pcm->io.rate);
        period.it_interval = {ns / 1000000000L, ns % 1000000000L};
        // The first expiry comes one period after the start.
        period.it_value = period.it_interval;
    }
    ::timerfd_settime(pcm->io.poll_fd, 0, &period, nullptr);
}

int Start(snd_pcm_ioplug_t* io) {
    FakePcm* pcm = Self(io);
    ::clock_gettime(CLOCK_MONOTONIC, &pcm->started);
    // Anchoring at the current position lets the running count carry on from hw_ptr instead of
    // restarting at zero after a stop.
    pcm->startPosition = io->hw_ptr;
    pcm->running = true;
    ArmTimer(pcm, true);
    return 0;
}

int Stop(snd_pcm_ioplug_t* io) {
    FakePcm* pcm = Self(io);
    pcm->running = false;
    ArmTimer(pcm, false);
    return 0;
}

// Also after an xrun, which ends the stream without a stop.
int Prepare(snd_pcm_ioplug_t* io) {
    FakePcm* pcm = Self(io);
    // Clears the xrun latch and halts the clock; after this, Pointer returns io->hw_ptr until the
    // next Start.
    pcm->inXrun = false;
    pcm->running = false;
    ArmTimer(pcm, false);
    return 0;
}

// The position as a running count (BOUNDARY_WA): playback underruns once the hardware has
// played past everything written, capture overruns once more than a buffer waits unread.
snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
    FakePcm* pcm = Self(io);
    // An xrun keeps being reported until Prepare clears inXrun.
    if (pcm->inXrun) return -EPIPE;
    if (!pcm->running) return static_cast<snd_pcm_sframes_t>(io->hw_ptr);
    const snd_pcm_uframes_t position = pcm->startPosition + FramesSinceStart(pcm);
    // Playback runs dry once the position passes the last frame written: with appl_ptr 960,
    // position 961 is an xrun and 960 is not. Capture overflows once the unread frames exceed the
    // buffer: with appl_ptr 0 and buffer_size 1024, position 1025 is an xrun.
    const bool xrun = io->stream == SND_PCM_STREAM_PLAYBACK
                          ? position > io->appl_ptr
                          : position > io->appl_ptr + io->buffer_size;
    if (xrun) {
        pcm->inXrun = true;
        // The count goes to the card's xruns file, which the fixture's Xruns reads; the inXrun
        // latch keeps later Pointer calls from counting the same xrun again.
        zelfake::IncrementCount(pcm->xrunsPath);
        return -EPIPE;
    }
    return static_cast<snd_pcm_sframes_t>(position);
}

// Data passes through this callback because mmap_rw is 0. Playback frames are accepted and
// dropped, capture areas are filled with silence, and the full size is reported as moved.
snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    if (io->stream == SND_PCM_STREAM_CAPTURE)
        snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    return static_cast<snd_pcm_sframes_t>(size);
}

// Reading the timerfd's expiry count clears its readable state; otherwise poll would report it
// ready again at once. A timer tick becomes POLLOUT for playback and POLLIN for capture, and no
// tick gives no events.
int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* fds, unsigned nfds, unsigned short* revents) {
    std::uint64_t ticks = 0;
    if (nfds > 0 && (fds[0].revents & POLLIN)) {
        [[maybe_unused]] ssize_t got = ::read(io->poll_fd, &ticks, sizeof ticks);
    }
    *revents = (nfds > 0 && (fds[0].revents & POLLIN))
                   ? (io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN)
                   : 0;
    return 0;
}

// Runs when the PCM is closed; it is the only place that closes the timerfd and frees the FakePcm.
int Close(snd_pcm_ioplug_t* io) {
    FakePcm* pcm = Self(io);
    ::close(io->poll_fd);
    delete pcm;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = {
    .start = Start,
    .stop = Stop,
    .pointer = Pointer,
    .transfer = Transfer,
    .close = Close,
    .hw_params = nullptr,
    .hw_free = nullptr,
    .sw_params = nullptr,
    .prepare = Prepare,
    .drain = nullptr,
    .pause = nullptr,
    .resume = nullptr,
    .poll_descriptors_count = nullptr,
    .poll_descriptors = nullptr,
    .poll_revents = PollRevents,
    .dump = nullptr,
    .delay = nullptr,
    .query_chmaps = nullptr,
    .get_chmap = nullptr,
    .set_chmap = nullptr,
};

// Limits hw_params to what the card offers: interleaved S16_LE or S32_LE, exactly the configured
// channel count, and four rates. The 32 KiB buffer cap with 4 channels of S32_LE (16 bytes per
// frame) is 2048 frames, about 42.7 ms at 48000 Hz.
int SetConstraints(snd_pcm_ioplug_t* io, unsigned channels) {
    static const unsigned kAccess[] = {SND_PCM_ACCESS_RW_INTERLEAVED,
                                       SND_PCM_ACCESS_MMAP_INTERLEAVED};
    static const unsigned kFormats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE};
    static const unsigned kRates[] = {44100, 48000, 88200, 96000};
    int error = 0;
    // The chain stops at the first failing constraint and returns its error.
    if ((error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 2, kAccess)) < 0 ||
        (error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 2, kFormats)) < 0 ||
        (error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, channels,
                                                 channels)) < 0 ||
        (error = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_RATE, 4, kRates)) < 0 ||
        (error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64,
                                                 16 << 10)) < 0 ||
        (error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0 ||
        // A small buffer, as USB cards have: a client stalled for a few hundred
        // milliseconds runs it dry.
        (error = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256,
                                                 32 << 10)) < 0)
        return error;
    return 0;
}

// Fields: card (number), dir (the fixture's state folder), playback_channels,
// capture_channels.
int Open(snd_pcm_t** handle, const char* name, snd_config_t* conf, snd_pcm_stream_t stream,
         int mode) {
    const char* dir = nullptr;
    // The channel defaults match the pcm.zelcard arguments and FakeUsbCard.
    long card = -1, playbackChannels = 4, captureChannels = 2;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* key = nullptr;
        if (snd_config_get_id(entry, &key) < 0) continue;
        if (!std::strcmp(key, "comment") || !std::strcmp(key, "type") || !std::strcmp(key, "hint"))
            continue;
        // Selects the variable that a numeric key fills, so card, playback_channels and
        // capture_channels share one parser.
        long* number = !std::strcmp(key, "card")                ? &card
                       : !std::strcmp(key, "playback_channels") ? &playbackChannels
                       : !std::strcmp(key, "capture_channels")  ? &captureChannels
                                                                : nullptr;
        if (!std::strcmp(key, "dir")) {
            snd_config_get_string(entry, &dir);
        } else if (number) {
            const char* text = nullptr;
            // A value that is not an integer is read as a decimal string, so "7" becomes 7; a
            // string without digits becomes 0.
            if (snd_config_get_integer(entry, number) < 0 &&
                snd_config_get_string(entry, &text) == 0)
                *number = std::strtol(text, nullptr, 10);
        } else {
            SNDERR("unknown field %s", key);
            return -EINVAL;
        }
    }
    // Unlike the control plugin, this plugin sets no upper bound on the card number.
    if (!dir || card < 0) return -EINVAL;
    const long channels = stream == SND_PCM_STREAM_PLAYBACK ? playbackChannels : captureChannels;
    // A direction configured with 0 channels does not exist, so opening capture on a card with
    // capture_channels 0 fails with -ENOENT.
    if (channels <= 0) return -ENOENT;  // the card has no such direction

    auto* pcm = new (std::nothrow) FakePcm;
    if (!pcm) return -ENOMEM;
    pcm->xrunsPath = zelfake::XrunsPath(dir, static_cast<int>(card));
    pcm->io.version = SND_PCM_IOPLUG_VERSION;
    pcm->io.name = "Zel fake USB PCM";
    pcm->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    pcm->io.poll_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    pcm->io.poll_events = POLLIN;
    pcm->io.mmap_rw = 0;
    pcm->io.callback = &kCallbacks;
    pcm->io.private_data = pcm;
    // Checked before snd_pcm_ioplug_create, so a failure here only has to free the FakePcm.
    if (pcm->io.poll_fd < 0) {
        delete pcm;
        return -errno;
    }
    int error = snd_pcm_ioplug_create(&pcm->io, name, stream, mode);
    if (error < 0) {
        ::close(pcm->io.poll_fd);
        delete pcm;
        return error;
    }
    if ((error = SetConstraints(&pcm->io, static_cast<unsigned>(channels))) < 0) {
        // Once snd_pcm_ioplug_create has succeeded, the PCM is torn down through
        // snd_pcm_ioplug_delete rather than by closing the timerfd and deleting here.
        snd_pcm_ioplug_delete(&pcm->io);
        return error;
    }
    *handle = pcm->io.pcm;
    return 0;
}

}  // namespace

extern "C" {
// The entry point alsa-lib looks up for PCMs of type zelfake; root is not used.
SND_PCM_PLUGIN_DEFINE_FUNC(zelfake) {
    (void)root;
    return Open(pcmp, name, conf, stream, mode);
}
SND_PCM_PLUGIN_SYMBOL(zelfake);
}
