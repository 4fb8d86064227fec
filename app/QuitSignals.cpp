#include "QuitSignals.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "panel/HandleNotifier.h"

namespace {

// The self-pipe: the handler may only write to it; the event loop reads the other end.
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT};

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

// Set by CatchForProcess: the handler and the pipe stay when an object goes.
bool g_forProcess = false;

bool Catch() {
    if (g_pipe[0] >= 0) return true;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    SetHandler(&OnSignal);
    return true;
}

}  // namespace

void CQuitSignals::CatchForProcess() { g_forProcess = Catch(); }

CQuitSignals::CQuitSignals(QObject* parent) : QObject(parent) {
    if (!Catch()) return;
    // A byte already in the pipe (a signal before this object) wakes the notifier at once.
    m_notifier = new CHandleNotifier(g_pipe[0], this);
    connect(m_notifier, &CHandleNotifier::Activated, this, &CQuitSignals::OnReadable);
}

CQuitSignals::~CQuitSignals() {
    if (!m_notifier) return;
    delete m_notifier;
    if (g_forProcess) return;
    SetHandler(SIG_DFL);
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CQuitSignals::OnReadable() {
    char bytes[16];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    emit QuitRequested();
}

#else

void CQuitSignals::CatchForProcess() {}
CQuitSignals::CQuitSignals(QObject* parent) : QObject(parent) {}
CQuitSignals::~CQuitSignals() = default;
void CQuitSignals::OnReadable() {}

#endif
