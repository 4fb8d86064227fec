// The protocol host as the serving thread and the in-process fixtures' threads share it:
// one mutex around the core and its backend, the device entries kept in step with every
// change, each change handed to the state saver, which writes it off the serving thread,
// and the backend's own descriptors and timers run under the same mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "daemon/core/DriverCore.h"
#include "daemon/server/DeviceEntries.h"
#include "daemon/server/EventLoop.h"
#include "daemon/server/StateSaver.h"

namespace zeldaemon {

class CoreHost : private BackendLoop {
public:
    // The core's backend state is already in the file at `statePath`; `program` names the
    // daemon in what it writes to stderr.
    CoreHost(std::unique_ptr<DriverCore> core, std::unique_ptr<DeviceEntries> entries,
             std::string statePath, std::string program);
    ~CoreHost() override;
    CoreHost(const CoreHost&) = delete;
    CoreHost& operator=(const CoreHost&) = delete;

    // Lets the backend register its descriptors and timers in `loop`, and gives the
    // answers that backend finishes later to `onLateReplies` (called on the loop's
    // thread). False with the reason when the backend cannot work.
    bool Attach(EventLoop& loop, std::function<void()> onLateReplies, std::string* error);
    void Detach();

    // Creates the entries of the plugged devices (once the device socket listens).
    void Announce();
    // Removes the entries: before the device socket goes, so that a client that reacts to
    // an entry always finds the socket.
    void RemoveEntries();
    // Saves what is left to save and stops the saver: nothing is lost on a clean exit.
    void FinishSaving() { m_saver->Stop(); }

    ConnectionId Open();
    void Close(ConnectionId connection);
    // One device request (see DriverCore::HandleInto). `*revision`: to be saved before
    // the reply goes out, 0 when the request changed nothing.
    ReplyInfo Handle(ConnectionId connection, std::uint32_t code, const void* in,
                     std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize, int eventFd,
                     std::uint64_t* revision);

    // A reply the backend finished later, with the revision to save before it goes out
    // (0: nothing changed).
    struct Late {
        LateReply late;
        std::uint64_t revision = 0;
    };
    std::vector<Late> TakeLateReplies();

    struct Executed {
        nlohmann::json answer;
        std::uint64_t revision = 0;  // to be saved before the answer goes out; 0: nothing
        bool quit = false;
    };
    // Runs a control command (see daemon/core/Commands.h).
    Executed Execute(const nlohmann::json& command);
    // Runs `change` on the core; returns the revision to wait for like Execute.
    std::uint64_t WithCore(const std::function<void(DriverCore&)>& change);

    StateSaver& Saver() { return *m_saver; }
    // The answer once its change was saved or failed to be: a change that is not in the
    // file is reported to whoever made it.
    nlohmann::json Settle(const Executed& executed);  // blocks until the save was tried
    static nlohmann::json Settled(nlohmann::json answer, bool saved, const std::string& error);

private:
    // BackendLoop: the backend's handlers and timers, each run with m_mutex held.
    class LockedTimed;
    bool Watch(int fd, std::uint32_t events, EventLoop::Handler handler) override;
    void Rewatch(int fd, std::uint32_t events) override;
    void Unwatch(int fd) override;
    void AddTimed(EventLoop::Timed* timed) override;
    void RemoveTimed(EventLoop::Timed* timed) override;

    // After every call into the core, with m_mutex held.
    std::uint64_t AfterChangeLocked(std::uint64_t before);
    void Locked(const std::function<void()>& work);

    std::mutex m_mutex;  // guards m_core, m_entries and m_late
    std::unique_ptr<DriverCore> m_core;
    std::unique_ptr<DeviceEntries> m_entries;
    bool m_announced = false;
    std::unique_ptr<StateSaver> m_saver;
    EventLoop* m_loop = nullptr;
    std::vector<std::unique_ptr<LockedTimed>> m_timed;
    std::vector<Late> m_late;
    int m_lateFd = -1;  // readable while late replies wait
    bool m_attached = false;
};

}  // namespace zeldaemon
