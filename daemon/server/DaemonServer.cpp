/*
 * Runs one driver daemon from start to teardown. Start takes an exclusive flock in the run
 * directory, loads or creates the JSON state, and builds the core through the spec's factory. It
 * then wires a CoreHost to a DeviceServer and a ControlServer on one EventLoop. Run drives the
 * loop, and Cleanup undoes everything in a fixed order: entries go before the device socket,
 * remaining saves are finished before the control server settles, both servers go before the host,
 * and the lock goes last. Execute and WithCore may come from other threads and reach the host only
 * under m_hostMutex, which Start and Cleanup also take.
 */
#include "daemon/server/DaemonServer.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "daemon/server/ControlClient.h"
#include "daemon/server/ControlServer.h"
#include "daemon/server/CoreHost.h"
#include "daemon/server/DeviceEntries.h"
#include "daemon/server/DeviceServer.h"
#include "daemon/server/JsonFile.h"
#include "platform/RunDir.h"
#include "wire/ZivuUsbRecords.h"

namespace zeldaemon {
namespace {

// strerror reads errno when this is called, so it must run right after the failing call; e.g.
// ErrnoText("epoll") gives "epoll: " followed by the system's message.
std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

DaemonServer::DaemonServer(DaemonSpec spec, ServerOptions options)
    : m_spec(std::move(spec)),
      m_runDir(std::move(options.runDir)),
      m_statePath(std::move(options.statePath)),
      m_controlIdleTimeout(options.controlIdleTimeout),
      m_controlWaitLimit(options.controlWaitLimit) {
    m_loop.SetName(m_spec.program);
}

// Run and a failed Start also call Cleanup, so every step in it checks what it touches and a
// second call does nothing harmful.
DaemonServer::~DaemonServer() { Cleanup(); }

// The kernel drops the lock when a daemon dies, so a crashed daemon never blocks a new
// one; anything it left in the run directory is stale and taken over. The holder writes
// its name into the file, so that a daemon it refuses can say which one serves.
bool DaemonServer::TakeLock(std::string* error, bool* busy) {
    // The descriptor stays open for the daemon's life, because closing it would drop the flock.
    m_lockFd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        *error = ErrnoText(LockPath());
        return false;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; busy lets Start
    // report AlreadyRunning rather than Failed.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        *busy = errno == EWOULDBLOCK;
        if (!*busy) {
            *error = ErrnoText(LockPath());
            return false;
        }
        char text[256] = {};
        // At most 255 bytes are read, so the buffer keeps a terminating zero; a failed read (n <
        // 0) gives an empty holder.
        const ssize_t n = ::pread(m_lockFd, text, sizeof text - 1, 0);
        std::string holder(text, n > 0 ? static_cast<std::size_t>(n) : 0);
        // Keeps the text before the first space or newline; e.g. "zel-usb-simdriver 4312\n" yields
        // "zel-usb-simdriver", and npos keeps the whole string.
        holder = holder.substr(0, holder.find_first_of(" \n"));
        if (holder.empty()) holder = "driver daemon";
        *error = "another " + holder + " is already serving " + m_runDir;
        return false;
    }
    // The file is truncated first, so a shorter line leaves no tail of a longer earlier one.
    const std::string holder = m_spec.program + " " + std::to_string(::getpid()) + "\n";
    if (::ftruncate(m_lockFd, 0) == 0) [[maybe_unused]]
        ssize_t n = ::pwrite(m_lockFd, holder.data(), holder.size(), 0);
    return true;
}

std::string DaemonServer::SocketPath() const { return m_runDir + "/" + ZIVU_DRIVER_NAME; }
std::string DaemonServer::ControlPath() const {
    return ControlSocketPath(m_spec.program, m_runDir);
}
std::string DaemonServer::LockPath() const { return m_runDir + "/" + kDriverLockName; }
std::string DaemonServer::DeviceDir() const { return m_deviceDir; }

StartResult DaemonServer::Start(std::string* error) {
    // Each failure goes through fail, whose Cleanup undoes whatever was made so far; error may be
    // null.
    auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        Cleanup();
        return StartResult::Failed;
    };
    if (!m_loop.Valid()) return fail(ErrnoText("epoll"));
    if (m_runDir.empty()) {
        std::string reason;
        m_runDir = platform::RuntimeDir(&reason);
        if (m_runDir.empty()) return fail(reason);
    }
    if (m_statePath.empty()) m_statePath = DefaultStatePath(m_spec.program);
    std::string reason;
    // The run directory must exist before the lock file inside it can be opened.
    if (!MakePrivateDirs(m_runDir, &reason)) return fail(reason);

    bool busy = false;
    // The lock comes before the state file is read or written, so two daemons never load and save
    // the same state.
    if (!TakeLock(&reason, &busy)) {
        // fail's Cleanup closes the lock descriptor; the result is chosen here so that a busy lock
        // reports AlreadyRunning.
        fail(reason);
        return busy ? StartResult::AlreadyRunning : StartResult::Failed;
    }

    nlohmann::json saved;
    // A missing file is not an error: the factory then gets nullptr and builds a fresh core. Only
    // a file that exists but cannot be read stops the start.
    const LoadResult loaded = LoadJsonFile(m_statePath, &saved, &reason);
    if (loaded == LoadResult::Corrupt) return fail("cannot read the state file " + reason);
    std::unique_ptr<DriverCore> core =
        m_spec.makeCore(loaded == LoadResult::Loaded ? &saved : nullptr, &reason);
    if (!core) return fail("cannot read the state file " + m_statePath + ": " + reason);
    // Saving at once writes what the core accepted and shows the path is writable before any
    // socket is bound.
    if (!SaveJsonFile(m_statePath, core->Backend().Persistent(), &reason))
        return fail("cannot save the state file " + m_statePath + " (" + reason + ")");

    // Clear the entries a killed daemon left behind before anyone can connect.
    auto entries = std::make_unique<DeviceEntries>(m_runDir);
    if (!entries->Prepare(&reason)) return fail(reason);
    m_deviceDir = entries->Directory();
    {
        // Execute and WithCore on other threads may use m_host as soon as it is set.
        std::lock_guard<std::mutex> lock(m_hostMutex);
        m_host = std::make_unique<CoreHost>(std::move(core), std::move(entries), m_statePath,
                                            m_spec.program);
    }
    // Both servers keep a reference to *m_host, which is why Cleanup destroys them before the
    // host.
    m_devices = std::make_unique<DeviceServer>(m_loop, *m_host);
    // The control server gets callbacks instead of the device server itself: the last request time
    // and whether a request waits let a command yield to busy device clients, and the last
    // callback lets a quit end the loop.
    m_control = std::make_unique<ControlServer>(
        m_loop, *m_host, m_controlIdleTimeout, m_controlWaitLimit,
        [devices = m_devices.get()] { return devices->LastRequest(); },
        [devices = m_devices.get()] { return devices->RequestWaiting(); }, [this] { Stop(); });
    if (!m_devices->Listen(SocketPath(), &reason) || !m_control->Listen(ControlPath(), &reason))
        return fail(reason);
    // The watch has no EPOLLET, so each wake-up reads the 8-byte count waiting on the descriptor
    // to keep it from firing again, then releases replies held for saves.
    const int saves = m_host->Saver().DoneFd();
    m_watchingSaves = m_loop.Watch(saves, EPOLLIN, [this, saves](std::uint32_t) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(saves, &count, sizeof count);
        m_devices->OnSaved();
        m_control->SettleSaves();
    });
    if (!m_watchingSaves) return fail(ErrnoText("epoll_ctl"));
    if (!m_host->Attach(
            m_loop, [devices = m_devices.get()] { devices->OnLateReplies(); }, &reason))
        return fail(reason);
    // A panel opens the device socket as soon as it sees an entry arrive, so the entries
    // appear only once the socket listens (connections queue until Run accepts them).
    m_host->Announce();
    m_started = true;
    return StartResult::Started;
}

// The host lock is held through Execute and Settle, so a command cannot run while Cleanup destroys
// the host.
nlohmann::json DaemonServer::Execute(const nlohmann::json& command) {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    if (!m_host) return {{"ok", false}, {"error", "the server is not running"}};
    CoreHost::Executed executed = m_host->Execute(command);
    // Stop only flags and wakes the loop; this reply is still built and returned.
    if (executed.quit) Stop();
    return m_host->Settle(executed);
}

void DaemonServer::WithCore(const std::function<void(DriverCore&)>& change) {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    if (!m_host) return;
    const std::uint64_t revision = m_host->WithCore(change);
    // A nonzero revision is settled, so the call returns only after that change is saved.
    if (revision != 0) m_host->Settle({nullptr, revision, false});
}

void DaemonServer::Run() {
    // Without a successful Start there is nothing to serve.
    if (!m_started) return;
    m_loop.Run();
    Cleanup();
}

void DaemonServer::Cleanup() {
    // Detaching first keeps the backend from posting late replies into servers about to go.
    if (m_host) m_host->Detach();
    if (m_watchingSaves) m_loop.Unwatch(m_host->Saver().DoneFd());
    m_watchingSaves = false;
    if (m_host) m_host->RemoveEntries();  // first: a panel that sees one must find the socket
    // The device server goes before FinishSaving, so device clients bring no new changes while the
    // last saves complete.
    m_devices.reset();
    if (m_host) m_host->FinishSaving();
    // The servers refer to the host: the last of them goes before it.
    ControlServer::QuitReplies quitReplies;
    if (m_control) {
        // The last saves have been tried, so commands that waited on them can be answered before
        // the connections close.
        m_control->SettleSaves();
        m_control->CloseAll();
        quitReplies = m_control->TakeQuitReplies();
        m_control.reset();
    }
    {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        m_host.reset();
    }
    m_started = false;
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
    // By the time a client receives the reply to its quit, the lock is already free for a new
    // daemon.
    ControlServer::SendQuitReplies(std::move(quitReplies));
}

}  // namespace zeldaemon
