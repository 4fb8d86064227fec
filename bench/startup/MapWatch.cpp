// zel-bench-mapwatch [--settle MS] PROGRAM [ARGS...]: starts PROGRAM and prints the
// milliseconds from its exec to the first MapNotify of a top-level window whose
// _NET_WM_PID is the program (or a child of it, for wrappers such as /usr/bin/time).
// Then waits MS (default 0), ends the program with SIGTERM and reaps it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Reads _NET_WM_PID as a single 32-bit CARDINAL. Xlib hands back format-32 items as longs, so the
// data is read as an unsigned long. Returns -1 when the property is missing or has any other
// shape.
long WindowPid(Display* display, Window window, Atom pidAtom) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

// The command name in /proc/PID/stat is in parentheses and may itself contain spaces or ')', so
// parsing starts after the last ')', where the state letter and then the parent pid follow. A
// process that has gone gives empty text and -1.
long ParentOf(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;  // one line
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    char state;
    long parent = -1;
    std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent);
    return parent;
}

}  // namespace

int main(int argc, char* argv[]) {
    int first = 1;
    long settleMs = 0;
    // --settle is recognised only as the first argument, and only when a value follows it.
    if (argc > 2 && std::strcmp(argv[1], "--settle") == 0) {
        settleMs = std::atol(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: zel-bench-mapwatch [--settle MS] PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "zel-bench-mapwatch: cannot open the display\n");
        return 1;
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    // Children of the root are the top-level windows, so SubstructureNotifyMask on the root
    // delivers their MapNotify events. XSync puts the selection into effect before the fork, so an
    // early map is not missed.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    // Taken before fork, so the time includes the fork and the exec.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[first], argv + first);
        // 127 tells a failed exec apart, as shells do; the parent then sees the child end and
        // reports that no window appeared.
        _exit(127);
    }
    long windowPid = -1;
    double elapsedMs = -1;
    const int xfd = ConnectionNumber(display);
    while (elapsedMs < 0) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "zel-bench-mapwatch: the program ended without a window\n");
            return 1;
        }
        // With no queued events it waits up to 100 ms on the X connection, then loops back to
        // check whether the child has ended.
        if (!XPending(display)) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(xfd, &fds);
            timeval tv{0, 100000};
            select(xfd + 1, &fds, nullptr, nullptr, &tv);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify) continue;
        const long pid = WindowPid(display, event.xmap.window, pidAtom);
        // Accepts only the child itself or a direct child of it, one level deep, which covers a
        // wrapper that runs the program.
        if (pid == child || (pid > 0 && ParentOf(pid) == child)) {
            elapsedMs = std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - start)
                            .count();
            windowPid = pid;
        }
    }
    std::printf("%.2f\n", elapsedMs);
    std::fflush(stdout);
    if (settleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    // SIGTERM goes to the window's process, which under a wrapper is the wrapper's child; waitpid
    // then reaps the started child.
    kill(static_cast<pid_t>(windowPid), SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    return 0;
}
