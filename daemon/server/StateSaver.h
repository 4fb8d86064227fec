// Writes the state file on a thread of its own, so that no client waits for a save on the
// serving thread. Saves coalesce: a change that comes while one is written is saved with
// whatever else changed meanwhile, in the next write of the whole state.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace zeldaemon {

class StateSaver {
public:
    // Copies the state to save with its revision; called on the saver's thread, so it
    // takes whatever lock guards the state (never call the saver with that lock held,
    // except Request).
    using Snapshot = std::function<std::pair<nlohmann::json, std::uint64_t>()>;

    // `saved`: the revision already in the file; `program` names the daemon in what a
    // failed save writes to stderr.
    StateSaver(std::string path, std::uint64_t saved, Snapshot snapshot, std::string program);
    ~StateSaver();  // Stop()
    StateSaver(const StateSaver&) = delete;
    StateSaver& operator=(const StateSaver&) = delete;

    // Asks for a save of `revision` or later. Cheap, and safe with the state's lock held.
    void Request(std::uint64_t revision);
    // Once a save of `revision` or later was tried: true when `revision` is in the file,
    // false with the failure in `error`. nullopt while none was tried yet.
    std::optional<bool> Result(std::uint64_t revision, std::string* error) const;
    // Blocks until Result() has an answer.
    bool Wait(std::uint64_t revision, std::string* error);
    // Readable (an eventfd) after every save tried; the owner reads it to reset it.
    int DoneFd() const { return m_doneFd; }
    // Saves what was asked for, then ends the thread. Nothing requested is lost.
    void Stop();

private:
    void Work();

    const std::string m_path;
    const Snapshot m_snapshot;
    const std::string m_program;
    int m_doneFd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_wanted;
    std::uint64_t m_tried;
    std::uint64_t m_saved;
    std::string m_error;  // of the last save that failed
    bool m_stopping = false;
    bool m_finished = false;
    std::thread m_thread;
};

}  // namespace zeldaemon
