// Win32 backend of the running-instance channel: a message-only window of our own class.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <optional>

#include "platform/InstanceChannel.h"
#include "platform/win32/MessageWindowQueue.h"

// On Win32 the channel is a message-only window titled with the main window's title and
// of a class of our own, so that a later instance finds exactly it (and never the frame,
// which carries the same title) and posts it window messages. Its window procedure runs
// inside the running instance's message loop, queues the request and signals a handle
// that the event loop watches, as the POSIX backend's socket does.
namespace platform {
namespace {

constexpr const char* kWindowClass = "ZelInstanceChannel";
constexpr UINT kSelectSettingsMessage = WM_APP + 1;  // WM_APP_SELECT_SETTINGS
constexpr UINT kActivateMessage = WM_APP + 16;
constexpr WPARAM kTrayQuitCommand = 32773;  // ID_TRAY_QUIT
// Requests beyond this many, not yet taken, are dropped: a flood cannot grow the queue.
constexpr std::size_t kMaxPendingRequests = 64;

std::optional<InstanceRequest> DecodeChannelMessage(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam) {
    const MSG msg{window, message, wParam, lParam, 0, {}};
    return DecodeWindowMessage(&msg);
}

}  // namespace

struct InstanceListener::Impl {
    MessageWindowQueue<InstanceRequest> window{&DecodeChannelMessage, kMaxPendingRequests};
};

InstanceListener::InstanceListener(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
InstanceListener::~InstanceListener() = default;

std::unique_ptr<InstanceListener> InstanceListener::Create(const std::string& windowTitle,
                                                           std::string* error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->window.Create(kWindowClass, windowTitle.c_str())) {
        if (error) *error = "no channel window (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return std::unique_ptr<InstanceListener>(new InstanceListener(std::move(impl)));
}

std::intptr_t InstanceListener::WaitHandle() const { return m_impl->window.WaitHandle(); }

std::vector<InstanceRequest> InstanceListener::TakeRequests() { return m_impl->window.Take(); }

struct RunningInstance::Impl {
    HWND window;
};
RunningInstance::RunningInstance(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
RunningInstance::~RunningInstance() = default;

std::unique_ptr<RunningInstance> RunningInstance::Find(const std::string& windowTitle,
                                                       std::chrono::milliseconds) {
    HWND window = FindWindowExA(HWND_MESSAGE, nullptr, kWindowClass, windowTitle.c_str());
    if (!window) return nullptr;
    return std::unique_ptr<RunningInstance>(
        new RunningInstance(std::make_unique<Impl>(Impl{window})));
}

bool RunningInstance::Post(InstanceRequest request) {
    HWND window = m_impl->window;
    switch (request) {
        case InstanceRequest::Quit:
            return PostMessageA(window, WM_COMMAND, kTrayQuitCommand, 0) != 0;
        case InstanceRequest::SelectSettings:
            return PostMessageA(window, kSelectSettingsMessage, 0, 0) != 0;
        case InstanceRequest::Activate: {
            // Only the process the user just started may take the foreground; it lends
            // that right to the running instance, which then brings its frame forward.
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner) AllowSetForegroundWindow(owner);
            return PostMessageA(window, kActivateMessage, 0, 0) != 0;
        }
    }
    return false;
}

std::optional<InstanceRequest> DecodeWindowMessage(const void* nativeMessage) {
    const MSG* msg = static_cast<const MSG*>(nativeMessage);
    if (!msg) return std::nullopt;
    if (msg->message == kSelectSettingsMessage) return InstanceRequest::SelectSettings;
    if (msg->message == kActivateMessage) return InstanceRequest::Activate;
    if (msg->message == WM_COMMAND && LOWORD(msg->wParam) == kTrayQuitCommand && msg->lParam == 0)
        return InstanceRequest::Quit;
    return std::nullopt;
}

}  // namespace platform
