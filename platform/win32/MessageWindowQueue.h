// A message-only window of a class of our own whose procedure turns the messages it takes
// into items and queues them for the owner's event loop, which waits on a manual-reset
// event that is signalled while the queue holds items. The thread's message loop (Qt's,
// in the panel) runs the procedure. The device-interface watcher and the running-instance
// channel are built on it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace platform {

template <typename Item>
class MessageWindowQueue {
public:
    // The item a message carries; empty for messages left to the default procedure.
    using Decode = std::optional<Item> (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Items beyond `limit`, not yet taken, are dropped: a flood cannot grow the queue.
    explicit MessageWindowQueue(Decode decode, std::size_t limit = SIZE_MAX)
        : m_decode(decode), m_limit(limit) {}
    ~MessageWindowQueue() {
        if (m_window) DestroyWindow(m_window);
        if (m_pending) CloseHandle(m_pending);
    }
    MessageWindowQueue(const MessageWindowQueue&) = delete;
    MessageWindowQueue& operator=(const MessageWindowQueue&) = delete;

    // Registers `windowClass` (harmless when it is registered already) and creates the
    // window titled `title`. False when the system refuses; GetLastError tells why.
    bool Create(const char* windowClass, const char* title) {
        const HINSTANCE module = GetModuleHandleA(nullptr);
        WNDCLASSA registration{};
        registration.lpfnWndProc = &WindowProc;
        registration.hInstance = module;
        registration.lpszClassName = windowClass;
        RegisterClassA(&registration);
        m_pending = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (m_pending)
            m_window = CreateWindowExA(0, windowClass, title, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       module, nullptr);
        if (!m_pending || !m_window) return false;
        SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return true;
    }

    HWND Window() const { return m_window; }
    std::intptr_t WaitHandle() const { return reinterpret_cast<std::intptr_t>(m_pending); }

    // The queued items, oldest first; never blocks.
    std::vector<Item> Take() {
        std::vector<Item> items(m_queue.begin(), m_queue.end());
        m_queue.clear();
        ResetEvent(m_pending);
        return items;
    }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self =
            reinterpret_cast<MessageWindowQueue*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        std::optional<Item> item;
        if (self) item = self->m_decode(window, message, wParam, lParam);
        if (!item) return DefWindowProcA(window, message, wParam, lParam);
        if (self->m_queue.size() < self->m_limit) self->m_queue.push_back(std::move(*item));
        SetEvent(self->m_pending);
        return TRUE;  // WM_DEVICECHANGE: granted; posted messages ignore it
    }

    Decode m_decode;
    std::size_t m_limit;
    HWND m_window = nullptr;
    HANDLE m_pending = nullptr;
    std::deque<Item> m_queue;
};

}  // namespace platform
