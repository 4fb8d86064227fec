/*
 * Runs saves on a worker thread started by the constructor. Request raises m_wanted under the
 * mutex and wakes Work. Work takes a snapshot and saves it with the mutex released, then records
 * the snapshot's revision in m_tried and, on success, in m_saved, notifies waiters and signals
 * DoneFd. Result and Wait read those counters. Stop sets m_stopping and joins the thread once Work
 * has nothing left to save.
 */
#include "daemon/server/StateSaver.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <iostream>

#include "daemon/server/JsonFile.h"

namespace zeldaemon {

StateSaver::StateSaver(std::string path, std::uint64_t saved, Snapshot snapshot,
                       std::string program)
    : m_path(std::move(path)),
      m_snapshot(std::move(snapshot)),
      m_program(std::move(program)),
      m_doneFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_wanted(saved),
      m_tried(saved),
      m_saved(saved),
      m_thread([this] { Work(); }) {}

StateSaver::~StateSaver() {
    Stop();
    if (m_doneFd >= 0) ::close(m_doneFd);
}

void StateSaver::Request(std::uint64_t revision) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a higher revision is recorded, so a repeated or older request costs one lock and no
        // wakeup.
        if (revision <= m_wanted) return;
        m_wanted = revision;
    }
    m_changed.notify_all();
}

std::optional<bool> StateSaver::Result(std::uint64_t revision, std::string* error) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_tried < revision) return std::nullopt;
    // A later save that succeeded also holds this revision.
    if (m_saved >= revision) return true;
    if (error) *error = m_error;
    return false;
}

bool StateSaver::Wait(std::uint64_t revision, std::string* error) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_finished also ends the wait, so a revision that is never tried after Stop yields false
    // instead of blocking forever.
    m_changed.wait(lock, [&] { return m_tried >= revision || m_finished; });
    lock.unlock();
    return Result(revision, error).value_or(false);
}

void StateSaver::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void StateSaver::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_wanted > m_tried || m_stopping; });
        // Pending work is saved first even when stopping, so Stop waits for the saves already
        // requested.
        if (m_wanted <= m_tried) {  // stopping with nothing left to save
            m_finished = true;
            m_changed.notify_all();
            return;
        }
        lock.unlock();
        auto [state, revision] = m_snapshot();
        std::string reason;
        const bool saved = SaveJsonFile(m_path, state, &reason);
        if (!saved) {
            reason = "cannot save the state file " + m_path + " (" + reason + ")";
            std::cerr << m_program << ": " << reason << "\n";
        }
        lock.lock();
        // The snapshot may be newer than what was asked for: it holds that too.
        m_tried = std::max(m_tried, revision);
        m_wanted = std::max(m_wanted, revision);
        if (saved) m_saved = std::max(m_saved, revision);
        if (!saved) m_error = std::move(reason);
        m_changed.notify_all();
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(m_doneFd, &one, sizeof one);
    }
}

}  // namespace zeldaemon
