/*
 * Serializes every use of the core behind one mutex. Each entry point notes the revision before
 * the call, and AfterChangeLocked compares it afterwards, so only real changes resync the device
 * entries and ask the saver to write. Handle, Execute and WithCore return that revision, or 0 for
 * no change. Settle then waits, outside the lock, until the saver has tried that revision, and
 * turns a successful answer into an error if the write failed. The saver takes its snapshot
 * through a callback that locks the same mutex.
 */
#include "simdriver/server/CoreHost.h"

#include "simdriver/core/SimCommands.h"

namespace simdriver {

CoreHost::CoreHost(SimState state, std::unique_ptr<DeviceEntries> entries, std::string statePath)
    : m_core(std::move(state)), m_entries(std::move(entries)) {
    // The saver starts from the current revision, since that state is already in the file.
    m_saver = std::make_unique<StateSaver>(std::move(statePath), m_core.Revision(), [this] {
        // The serving thread waits only for this copy, never for the disk.
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::make_pair(m_core.State(), m_core.Revision());
    });
}

CoreHost::~CoreHost() {
    // Entries go first; Stop then writes whatever is still pending.
    RemoveEntries();
    FinishSaving();
}

void CoreHost::Announce() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries->Sync(m_core.State());
    // Until this is set, AfterChangeLocked leaves the entries alone, so no entry appears before
    // the device socket listens.
    m_announced = true;
}

void CoreHost::RemoveEntries() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries->RemoveAll();
    m_announced = false;
}

ConnectionId CoreHost::Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_core.OpenConnection();
}

void CoreHost::Close(ConnectionId connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_core.CloseConnection(connection);
}

ReplyInfo CoreHost::Handle(ConnectionId connection, std::uint32_t code, const void* in,
                           std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                           int eventFd, std::uint64_t* revision) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t before = m_core.Revision();
    ReplyInfo reply = m_core.HandleInto(connection, code, in, inSize, out, outSize, eventFd);
    *revision = AfterChangeLocked(before);
    return reply;
}

CoreHost::Executed CoreHost::Execute(const nlohmann::json& command) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t before = m_core.Revision();
    Executed executed;
    executed.answer = ExecuteCommand(m_core, command, &executed.quit);
    executed.revision = AfterChangeLocked(before);
    return executed;
}

std::uint64_t CoreHost::WithCore(const std::function<void(SimDriverCore&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t before = m_core.Revision();
    change(m_core);
    return AfterChangeLocked(before);
}

std::uint64_t CoreHost::AfterChangeLocked(std::uint64_t before) {
    const std::uint64_t revision = m_core.Revision();
    // 0 tells callers there is nothing to wait for.
    if (revision == before) return 0;
    // The entries follow at once: a panel hears of a plug before the command is answered.
    if (m_announced) m_entries->Sync(m_core.State());
    m_saver->Request(revision);
    return revision;
}

nlohmann::json CoreHost::Settle(const Executed& executed) {
    // Unchanged state: no save to wait for.
    if (executed.revision == 0) return executed.answer;
    std::string error;
    const bool saved = m_saver->Wait(executed.revision, &error);
    return Settled(executed.answer, saved, error);
}

nlohmann::json CoreHost::Settled(nlohmann::json answer, bool saved, const std::string& error) {
    // A failed answer passes through as it is. Only an ok answer whose save failed becomes {"ok":
    // false, "error": "the change was made but is lost on restart: ..."}.
    if (saved || !answer.value("ok", false)) return answer;
    return {{"ok", false}, {"error", "the change was made but is lost on restart: " + error}};
}

}  // namespace simdriver
