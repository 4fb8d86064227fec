// How a later instance of the panel reaches the running one, which it finds by the title
// of the running instance's main window.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class InstanceRequest {
    Quit,            // end the running instance (its tray menu's Quit)
    SelectSettings,  // select the buffer settings page, without showing anything
    Activate,        // restore the window if minimised, show it and bring it forward
};

// The running instance's end of the channel, owned by its main window.
class InstanceListener {
public:
    // Starts listening for requests addressed to `windowTitle`. Returns null and fills
    // `error` when that is impossible; a channel left behind by a dead instance is
    // replaced.
    static std::unique_ptr<InstanceListener> Create(const std::string& windowTitle,
                                                    std::string* error = nullptr);
    ~InstanceListener();
    InstanceListener(const InstanceListener&) = delete;
    InstanceListener& operator=(const InstanceListener&) = delete;

    // What the event loop watches for pending requests: a descriptor that turns readable
    // (POSIX), or an event handle that is signalled while requests arrive as window
    // messages to the channel's window (Win32).
    std::intptr_t WaitHandle() const;

    // Takes the pending requests without blocking, at most a bounded batch per call
    // (the descriptor stays readable while more wait). Unknown or oversized input is
    // dropped.
    std::vector<InstanceRequest> TakeRequests();

private:
    struct Impl;
    explicit InstanceListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// How long Post waits for room while the running instance's queue is full (POSIX; a
// window message on Win32 never waits).
inline constexpr std::chrono::milliseconds kInstancePostTimeout{3000};

// The running instance as a later one sees it.
class RunningInstance {
public:
    // Null when no instance listens under `windowTitle`. `postTimeout` bounds each Post.
    static std::unique_ptr<RunningInstance> Find(
        const std::string& windowTitle,
        std::chrono::milliseconds postTimeout = kInstancePostTimeout);
    ~RunningInstance();
    RunningInstance(const RunningInstance&) = delete;
    RunningInstance& operator=(const RunningInstance&) = delete;

    // Hands one request to the running instance; false when it could not be delivered
    // (the instance went away, or did not take it within the time-out).
    bool Post(InstanceRequest request);

private:
    struct Impl;
    explicit RunningInstance(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Win32: the request that a window message to the channel's window carries (a MSG*);
// always empty on POSIX, where requests come through the descriptor.
std::optional<InstanceRequest> DecodeWindowMessage(const void* nativeMessage);

}  // namespace platform
