// zel-e2e-xping WINDOW [COUNT [INTERVAL_MS [LIMIT_MS]]]: measures how quickly a client's
// user-interface thread answers, as a window manager does with _NET_WM_PING: sends the
// ping COUNT times (default 1), INTERVAL_MS apart (default 100), and prints each answer
// time in milliseconds, one per line ("none" when none came within LIMIT_MS, default
// 10000). Exits 0 when every ping was answered.
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the answer to ping `stamp`: the client sends the message back to the root.
bool WaitForAnswer(Display* display, Atom ping, long stamp, Clock::time_point deadline) {
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.format == 32 &&
                static_cast<Atom>(event.xclient.data.l[0]) == ping &&
                event.xclient.data.l[1] == stamp)
                return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: zel-e2e-xping WINDOW [COUNT [INTERVAL_MS [LIMIT_MS]]]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "zel-e2e-xping: cannot open the display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int count = argc > 2 ? std::atoi(argv[2]) : 1;
    const int intervalMs = argc > 3 ? std::atoi(argv[3]) : 100;
    const int limitMs = argc > 4 ? std::atoi(argv[4]) : 10000;
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer is sent to the root window for clients that select structure (or
    // substructure) notifications on it.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);

    bool allAnswered = true;
    for (int i = 0; i < count; ++i) {
        const long stamp = 1000 + i;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = static_cast<long>(window);
        const auto sent = Clock::now();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        if (WaitForAnswer(display, ping, stamp, sent + std::chrono::milliseconds(limitMs))) {
            const auto took = std::chrono::duration<double, std::milli>(Clock::now() - sent);
            std::printf("%.1f\n", took.count());
        } else {
            std::printf("none\n");
            allAnswered = false;
        }
        std::fflush(stdout);
        // The pause between pings is the interval the caller asked for.
        if (i + 1 < count) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    XCloseDisplay(display);
    return allAnswered ? 0 : 1;
}
