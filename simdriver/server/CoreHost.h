// The state machine as the serving thread and the in-process fixture's threads share it:
// one mutex around the core, the device entries kept in step with every change, and each
// change handed to the state saver, which writes it off the serving thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "simdriver/core/SimDriverCore.h"
#include "simdriver/server/DeviceEntries.h"
#include "simdriver/server/StateSaver.h"

namespace simdriver {

class CoreHost {
public:
    // `state` is already in the file at `statePath`.
    CoreHost(SimState state, std::unique_ptr<DeviceEntries> entries, std::string statePath);
    ~CoreHost();
    CoreHost(const CoreHost&) = delete;
    CoreHost& operator=(const CoreHost&) = delete;

    // Creates the entries of the plugged devices (once the device socket listens).
    void Announce();
    // Removes the entries: before the device socket goes, so that a client that reacts to
    // an entry always finds the socket.
    void RemoveEntries();
    // Saves what is left to save and stops the saver: nothing is lost on a clean exit.
    void FinishSaving() { m_saver->Stop(); }

    ConnectionId Open();
    void Close(ConnectionId connection);
    // One device request (see SimDriverCore::HandleInto). `*revision`: to be saved before
    // the reply goes out, 0 when the request changed nothing.
    ReplyInfo Handle(ConnectionId connection, std::uint32_t code, const void* in,
                     std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize, int eventFd,
                     std::uint64_t* revision);

    struct Executed {
        nlohmann::json answer;
        std::uint64_t revision = 0;  // to be saved before the answer goes out; 0: nothing
        bool quit = false;
    };
    // Runs a control command (see SimCommands.h).
    Executed Execute(const nlohmann::json& command);
    // Runs `change` on the core; returns the revision to wait for like Execute.
    std::uint64_t WithCore(const std::function<void(SimDriverCore&)>& change);

    StateSaver& Saver() { return *m_saver; }
    // The answer once its change was saved or failed to be: a change that is not in the
    // file is reported to whoever made it.
    nlohmann::json Settle(const Executed& executed);  // blocks until the save was tried
    static nlohmann::json Settled(nlohmann::json answer, bool saved, const std::string& error);

private:
    // After every call into the core, with m_mutex held.
    std::uint64_t AfterChangeLocked(std::uint64_t before);

    std::mutex m_mutex;  // guards m_core and m_entries
    SimDriverCore m_core;
    std::unique_ptr<DeviceEntries> m_entries;
    bool m_announced = false;
    std::unique_ptr<StateSaver> m_saver;
};

}  // namespace simdriver
