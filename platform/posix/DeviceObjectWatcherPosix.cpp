// inotify backend of the device object watcher: the driver creates its socket in the
// runtime directory when it starts listening, and a restarted driver makes it anew.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/DeviceObjectWatcher.h"
#include "platform/RunDir.h"

namespace platform {

struct DeviceObjectWatcher::Impl {
    int fd = -1;
    std::string name;

    ~Impl() {
        if (fd >= 0) close(fd);
    }
};

DeviceObjectWatcher::DeviceObjectWatcher() = default;
DeviceObjectWatcher::~DeviceObjectWatcher() = default;

bool DeviceObjectWatcher::Watch(const char* name) {
    Stop();
    if (!name || !*name || std::strchr(name, '/')) return false;
    const std::string dir = RuntimeDir();
    if (dir.empty()) return false;
    auto impl = std::make_unique<Impl>();
    impl->name = name;
    impl->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->fd < 0) return false;
    // Creating the socket is bind(); a driver that binds elsewhere and renames shows as
    // a move. Changes to other entries wake the watcher too, but only while it watches.
    if (inotify_add_watch(impl->fd, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0)
        return false;
    m_impl = std::move(impl);
    return true;
}

void DeviceObjectWatcher::Stop() { m_impl.reset(); }

std::intptr_t DeviceObjectWatcher::WaitHandle() const { return m_impl ? m_impl->fd : -1; }

bool DeviceObjectWatcher::TakeAppeared() {
    if (!m_impl) return false;
    bool appeared = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(m_impl->fd, buffer, sizeof buffer);
        if (length <= 0) break;  // EAGAIN: drained
        for (char* p = buffer; p < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + event->len;
            // A lost-events overflow may have hidden the creation: assume it.
            if ((event->mask & IN_Q_OVERFLOW) || (event->len && m_impl->name == event->name))
                appeared = true;
        }
    }
    return appeared;
}

}  // namespace platform
