// An external ALSA control plugin playing a UAC2 card's clock selector: one ENUMERATED
// "<...> Clock Source" element and one read-only "<source> Validity" boolean per source.
// The values live in the card's state file (FakeCardState), so a test or another process
// may change them; an inotify descriptor on the file's folder turns every change, from
// any process, into value events as the kernel's control device sends them.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "support/pipewire/FakeCardState.h"

namespace {

struct FakeCtl {
    snd_ctl_ext_t ext{};
    std::string path;         // the controls file
    std::string writingPath;  // exists during a delayed write
    // The elements as the card had them when opened: a card's controls do not come and
    // go, and an unplugged card still knows them (its value calls fail with ENODEV).
    zelfake::ClockState layout;
    zelfake::ClockState seen;    // values last reported, to tell what an event changed
    unsigned pendingEvents = 0;  // bit 0: the selector, bit 1 + i: validity i
    bool subscribed = false;
};

FakeCtl* Self(snd_ctl_ext_t* ext) { return static_cast<FakeCtl*>(ext->private_data); }

bool Load(FakeCtl* ctl, zelfake::ClockState* state) {
    return zelfake::LoadClockState(ctl->path, state);
}

// A card whose state file went away was unplugged: ENODEV, as the kernel answers then.
int LoadError(FakeCtl* ctl) { return ::access(ctl->path.c_str(), F_OK) == 0 ? -EIO : -ENODEV; }

void Close(snd_ctl_ext_t* ext) {
    FakeCtl* ctl = Self(ext);
    if (ext->poll_fd >= 0) ::close(ext->poll_fd);
    delete ctl;
}

int ElemCount(snd_ctl_ext_t* ext) { return static_cast<int>(1 + Self(ext)->layout.sources.size()); }

std::string ElemName(const zelfake::ClockState& state, unsigned key) {
    return key == 0 ? state.selector : state.sources[key - 1] + " Validity";
}

int ElemList(snd_ctl_ext_t* ext, unsigned offset, snd_ctl_elem_id_t* id) {
    const zelfake::ClockState& state = Self(ext)->layout;
    if (offset > state.sources.size()) return -EINVAL;
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, ElemName(state, offset).c_str());
    return 0;
}

snd_ctl_ext_key_t FindElem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
    const zelfake::ClockState& state = Self(ext)->layout;
    const unsigned numid = snd_ctl_elem_id_get_numid(id);
    if (numid > 0 && numid <= 1 + state.sources.size()) return numid - 1;
    const char* name = snd_ctl_elem_id_get_name(id);
    for (unsigned key = 0; key <= state.sources.size(); ++key)
        if (ElemName(state, key) == name) return key;
    return SND_CTL_EXT_KEY_NOT_FOUND;
}

int GetAttribute(snd_ctl_ext_t*, snd_ctl_ext_key_t key, int* type, unsigned* access,
                 unsigned* count) {
    *type = key == 0 ? SND_CTL_ELEM_TYPE_ENUMERATED : SND_CTL_ELEM_TYPE_BOOLEAN;
    *access = key == 0 ? SND_CTL_EXT_ACCESS_READWRITE : SND_CTL_EXT_ACCESS_READ;
    *count = 1;
    return 0;
}

int GetIntegerInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t, long* min, long* max, long* step) {
    *min = 0;
    *max = 1;
    *step = 1;
    return 0;
}

int GetEnumeratedInfo(snd_ctl_ext_t* ext, snd_ctl_ext_key_t, unsigned* items) {
    const zelfake::ClockState& state = Self(ext)->layout;
    *items = static_cast<unsigned>(state.sources.size());
    return 0;
}

int GetEnumeratedName(snd_ctl_ext_t* ext, snd_ctl_ext_key_t, unsigned item, char* name,
                      size_t length) {
    const zelfake::ClockState& state = Self(ext)->layout;
    if (item >= state.sources.size()) return -EINVAL;
    std::snprintf(name, length, "%s", state.sources[item].c_str());
    return 0;
}

int ReadInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
    zelfake::ClockState state;
    if (!Load(Self(ext), &state)) return LoadError(Self(ext));
    if (key == 0 || key > state.valid.size()) return -EINVAL;
    *value = state.valid[key - 1] ? 1 : 0;
    return 0;
}

int ReadEnumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned* items) {
    zelfake::ClockState state;
    if (!Load(Self(ext), &state)) return LoadError(Self(ext));
    if (key != 0) return -EINVAL;
    *items = state.current;
    return 0;
}

int WriteEnumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned* items) {
    FakeCtl* ctl = Self(ext);
    zelfake::ClockState state;
    if (!Load(ctl, &state)) return LoadError(ctl);
    if (key != 0 || items[0] >= state.sources.size()) return -EINVAL;
    if (state.busy) return -EBUSY;
    if (state.delayMs > 0) {
        // The caller's thread blocks as it would on a slow USB control transfer.
        const int marker = ::open(ctl->writingPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (marker >= 0) ::close(marker);
        const timespec pause{static_cast<time_t>(state.delayMs / 1000),
                             static_cast<long>(state.delayMs % 1000) * 1000000L};
        ::nanosleep(&pause, nullptr);
    }
    // Success is 0 whether the value changed or not, as the kernel's control device says.
    const bool stored = zelfake::UpdateClockState(ctl->path, [&](zelfake::ClockState& now) {
        if (now.ignoreWrites || now.current == items[0]) return false;
        now.current = items[0];
        return true;
    });
    ::unlink(ctl->writingPath.c_str());
    return stored ? 0 : LoadError(ctl);
}

void Compare(FakeCtl* ctl) {
    zelfake::ClockState state;
    if (!Load(ctl, &state)) return;
    if (state.current != ctl->seen.current) ctl->pendingEvents |= 1u;
    for (std::size_t i = 0; i < state.valid.size() && i + 1 < 32; ++i)
        if (i >= ctl->seen.valid.size() || state.valid[i] != ctl->seen.valid[i])
            ctl->pendingEvents |= 1u << (i + 1);
    ctl->seen = state;
}

void SubscribeEvents(snd_ctl_ext_t* ext, int subscribe) {
    FakeCtl* ctl = Self(ext);
    ctl->subscribed = subscribe != 0;
    ctl->pendingEvents = 0;
    Load(ctl, &ctl->seen);
}

int ReadEvent(snd_ctl_ext_t* ext, snd_ctl_elem_id_t* id, unsigned* mask) {
    FakeCtl* ctl = Self(ext);
    alignas(inotify_event) char buffer[4096];
    bool touched = false;
    while (::read(ext->poll_fd, buffer, sizeof buffer) > 0) touched = true;
    if (touched && ctl->subscribed) Compare(ctl);
    if (::access(ctl->path.c_str(), F_OK) != 0) return -ENODEV;  // unplugged
    if (!ctl->subscribed || ctl->pendingEvents == 0) return -EAGAIN;
    const unsigned key = static_cast<unsigned>(__builtin_ctz(ctl->pendingEvents));
    ctl->pendingEvents &= ~(1u << key);
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_numid(id, key + 1);
    snd_ctl_elem_id_set_name(id, ElemName(ctl->seen, key).c_str());
    *mask = SND_CTL_EVENT_MASK_VALUE;
    return 1;
}

// Ready while events wait in the queue, not only when the file changed since.
int PollRevents(snd_ctl_ext_t* ext, struct pollfd* fds, unsigned nfds, unsigned short* revents) {
    FakeCtl* ctl = Self(ext);
    *revents = nfds > 0 ? fds[0].revents : 0;
    if (ctl->pendingEvents != 0) *revents |= POLLIN;
    return 0;
}

const snd_ctl_ext_callback_t kCallbacks = {
    .close = Close,
    .elem_count = ElemCount,
    .elem_list = ElemList,
    .find_elem = FindElem,
    .free_key = nullptr,
    .get_attribute = GetAttribute,
    .get_integer_info = GetIntegerInfo,
    .get_integer64_info = nullptr,
    .get_enumerated_info = GetEnumeratedInfo,
    .get_enumerated_name = GetEnumeratedName,
    .read_integer = ReadInteger,
    .read_integer64 = nullptr,
    .read_enumerated = ReadEnumerated,
    .read_bytes = nullptr,
    .read_iec958 = nullptr,
    .write_integer = nullptr,
    .write_integer64 = nullptr,
    .write_enumerated = WriteEnumerated,
    .write_bytes = nullptr,
    .write_iec958 = nullptr,
    .subscribe_events = SubscribeEvents,
    .read_event = ReadEvent,
    .poll_descriptors_count = nullptr,
    .poll_descriptors = nullptr,
    .poll_revents = PollRevents,
};

// `card` is the ALSA card argument ("7"), `dir` the fixture's state folder.
int Open(snd_ctl_t** handle, const char* name, snd_config_t* conf, int mode) {
    const char* dir = nullptr;
    long card = -1;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* key = nullptr;
        if (snd_config_get_id(entry, &key) < 0) continue;
        if (!std::strcmp(key, "comment") || !std::strcmp(key, "type")) continue;
        if (!std::strcmp(key, "dir")) {
            snd_config_get_string(entry, &dir);
        } else if (!std::strcmp(key, "card")) {
            const char* text = nullptr;
            if (snd_config_get_integer(entry, &card) < 0 &&
                snd_config_get_string(entry, &text) == 0)
                card = std::strtol(text, nullptr, 10);
        } else {
            SNDERR("unknown field %s", key);
            return -EINVAL;
        }
    }
    if (!dir || card < 0 || card > 31) return -EINVAL;

    auto* ctl = new (std::nothrow) FakeCtl;
    if (!ctl) return -ENOMEM;
    ctl->path = zelfake::ControlsPath(dir, static_cast<int>(card));
    ctl->writingPath = zelfake::WritingPath(dir, static_cast<int>(card));
    if (!Load(ctl, &ctl->seen)) {  // no such card
        delete ctl;
        return -ENODEV;
    }
    ctl->layout = ctl->seen;
    ctl->ext.poll_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (ctl->ext.poll_fd < 0 ||
        ::inotify_add_watch(ctl->ext.poll_fd, zelfake::CardDir(dir, static_cast<int>(card)).c_str(),
                            IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        const int error = -errno;
        if (ctl->ext.poll_fd >= 0) ::close(ctl->ext.poll_fd);
        delete ctl;
        return error;
    }
    ctl->ext.version = SND_CTL_EXT_VERSION;
    ctl->ext.card_idx = static_cast<int>(card);
    std::snprintf(ctl->ext.id, sizeof ctl->ext.id, "ZelFake%ld", card);
    std::snprintf(ctl->ext.driver, sizeof ctl->ext.driver, "USB-Audio");
    std::snprintf(ctl->ext.name, sizeof ctl->ext.name, "Zel Fake USB");
    std::snprintf(ctl->ext.longname, sizeof ctl->ext.longname, "Zel Fake USB card %ld", card);
    std::snprintf(ctl->ext.mixername, sizeof ctl->ext.mixername, "USB Mixer");
    ctl->ext.callback = &kCallbacks;
    ctl->ext.private_data = ctl;
    const int error = snd_ctl_ext_create(&ctl->ext, name, mode);
    if (error < 0) {
        ::close(ctl->ext.poll_fd);
        delete ctl;
        return error;
    }
    *handle = ctl->ext.handle;
    return 0;
}

}  // namespace

extern "C" {
SND_CTL_PLUGIN_DEFINE_FUNC(zelfake) {
    (void)root;
    return Open(handlep, name, conf, mode);
}
SND_CTL_PLUGIN_SYMBOL(zelfake);
}
