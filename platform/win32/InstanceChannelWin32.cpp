#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <deque>

#include "platform/InstanceChannel.h"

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

}  // namespace

struct InstanceListener::Impl {
    HWND window = nullptr;
    HANDLE pending = nullptr;  // manual-reset: signalled while `queue` is not empty
    std::deque<InstanceRequest> queue;

    ~Impl() {
        if (window) DestroyWindow(window);
        if (pending) CloseHandle(pending);
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        const MSG msg{window, message, wParam, lParam, 0, {}};
        const std::optional<InstanceRequest> request = DecodeWindowMessage(&msg);
        if (!self || !request) return DefWindowProcA(window, message, wParam, lParam);
        if (self->queue.size() < kMaxPendingRequests) self->queue.push_back(*request);
        SetEvent(self->pending);
        return 0;
    }
};

InstanceListener::InstanceListener(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
InstanceListener::~InstanceListener() = default;

std::unique_ptr<InstanceListener> InstanceListener::Create(const std::string& windowTitle,
                                                           std::string* error) {
    const HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &Impl::WindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);  // fails harmlessly when registered already

    auto impl = std::make_unique<Impl>();
    impl->pending = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (impl->pending)
        impl->window = CreateWindowExA(0, kWindowClass, windowTitle.c_str(), 0, 0, 0, 0, 0,
                                       HWND_MESSAGE, nullptr, module, nullptr);
    if (!impl->pending || !impl->window) {
        if (error) *error = "no channel window (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    SetWindowLongPtrA(impl->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
    return std::unique_ptr<InstanceListener>(new InstanceListener(std::move(impl)));
}

int InstanceListener::WatchFd() const { return -1; }

std::intptr_t InstanceListener::WaitHandle() const {
    return reinterpret_cast<std::intptr_t>(m_impl->pending);
}

std::vector<InstanceRequest> InstanceListener::TakeRequests() {
    std::vector<InstanceRequest> out(m_impl->queue.begin(), m_impl->queue.end());
    m_impl->queue.clear();
    ResetEvent(m_impl->pending);
    return out;
}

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
