#include "simdriver/server/SimServer.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/RunDir.h"
#include "simdriver/server/ControlServer.h"
#include "simdriver/server/CoreHost.h"
#include "simdriver/server/DeviceEntries.h"
#include "simdriver/server/DeviceServer.h"
#include "simdriver/server/StateFile.h"
#include "wire/ZivuUsbRecords.h"

namespace simdriver {
namespace {

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

SimServer::SimServer(ServerOptions options)
    : m_runDir(std::move(options.runDir)),
      m_statePath(std::move(options.statePath)),
      m_controlIdleTimeout(options.controlIdleTimeout),
      m_controlWaitLimit(options.controlWaitLimit) {}

SimServer::~SimServer() { Cleanup(); }

std::string SimServer::SocketPath() const { return m_runDir + "/" + ZIVU_DRIVER_NAME; }
std::string SimServer::ControlPath() const { return m_runDir + "/zel-usb-simdriver.control"; }
std::string SimServer::LockPath() const { return m_runDir + "/zel-usb-simdriver.lock"; }
std::string SimServer::DeviceDir() const { return m_deviceDir; }

StartResult SimServer::Start(std::string* error) {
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
    if (m_statePath.empty()) m_statePath = DefaultStatePath();
    std::string reason;
    if (!MakePrivateDirs(m_runDir, &reason)) return fail(reason);

    // The kernel drops the lock when a daemon dies, so a crashed daemon never blocks a
    // new one; anything it left in the run directory is stale and taken over.
    m_lockFd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) return fail(ErrnoText(LockPath()));
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        bool busy = errno == EWOULDBLOCK;
        std::string message = busy ? "another zel-usb-simdriver is already serving " + m_runDir
                                   : ErrnoText(LockPath());
        fail(message);
        return busy ? StartResult::AlreadyRunning : StartResult::Failed;
    }

    SimState state;
    if (LoadStateFile(m_statePath, &state, &reason) == LoadResult::Corrupt)
        return fail("cannot read the state file " + reason);
    if (!SaveStateFile(m_statePath, state, &reason))
        return fail("cannot save the state file " + m_statePath + " (" + reason + ")");

    // Clear the entries a killed daemon left behind before anyone can connect.
    auto entries = std::make_unique<DeviceEntries>(m_runDir);
    if (!entries->Prepare(&reason)) return fail(reason);
    m_deviceDir = entries->Directory();
    {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        m_host = std::make_unique<CoreHost>(std::move(state), std::move(entries), m_statePath);
    }
    m_devices = std::make_unique<DeviceServer>(m_loop, *m_host);
    m_control = std::make_unique<ControlServer>(
        m_loop, *m_host, m_controlIdleTimeout, m_controlWaitLimit,
        [devices = m_devices.get()] { return devices->LastRequest(); }, [this] { Stop(); });
    if (!m_devices->Listen(SocketPath(), &reason) || !m_control->Listen(ControlPath(), &reason))
        return fail(reason);
    const int saves = m_host->Saver().DoneFd();
    m_watchingSaves = m_loop.Watch(saves, EPOLLIN, [this, saves](std::uint32_t) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(saves, &count, sizeof count);
        m_devices->OnSaved();
        m_control->SettleSaves();
    });
    if (!m_watchingSaves) return fail(ErrnoText("epoll_ctl"));
    // A panel opens the device socket as soon as it sees an entry arrive, so the entries
    // appear only once the socket listens (connections queue until Run accepts them).
    m_host->Announce();
    m_started = true;
    return StartResult::Started;
}

nlohmann::json SimServer::Execute(const nlohmann::json& command) {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    if (!m_host) return {{"ok", false}, {"error", "the server is not running"}};
    CoreHost::Executed executed = m_host->Execute(command);
    if (executed.quit) Stop();
    return m_host->Settle(executed);
}

void SimServer::WithCore(const std::function<void(SimDriverCore&)>& change) {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    if (!m_host) return;
    const std::uint64_t revision = m_host->WithCore(change);
    if (revision != 0) m_host->Settle({nullptr, revision, false});
}

void SimServer::Run() {
    if (!m_started) return;
    m_loop.Run();
    Cleanup();
}

void SimServer::Cleanup() {
    if (m_watchingSaves) m_loop.Unwatch(m_host->Saver().DoneFd());
    m_watchingSaves = false;
    if (m_host) m_host->RemoveEntries();  // first: a panel that sees one must find the socket
    m_devices.reset();
    if (m_host) m_host->FinishSaving();
    if (m_control) {
        m_control->SettleSaves();
        m_control->CloseAll();
    }
    {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        m_host.reset();
    }
    m_started = false;
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
    if (m_control) m_control->SendQuitReplies();
    m_control.reset();
}

}  // namespace simdriver
