// Drop-outs per card from the server's profiler: each driver node's xrun count, plus the
// last counts of that card's nodes that went (a node re-created after a replug or server
// restart starts at 0 again, the card's total does not). The profiler is bound on the
// first Xruns() call and let go after an idle time, since it sends a report every cycle;
// the counts are the server's running totals, so nothing is lost meanwhile.
//
//   driverd::PwProfiler profiler(session);
//   profiler.Xruns(7);  // binds on first use; totals arrive with the next cycles
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "driverd/pw/PwSession.h"

namespace driverd {

class PwProfiler : public PwSession::Part {
public:
    static constexpr std::chrono::milliseconds kIdle{5000};
    explicit PwProfiler(PwSession& session, std::chrono::milliseconds idle = kIdle);
    ~PwProfiler() override;

    std::uint64_t Xruns(int card);  // binds the profiler when not bound yet
    bool Bound() const;
    // The quantum and rate of the last cycle a driver of the card ran (0 when unknown).
    std::uint32_t Quantum(int card) const;

    void GlobalAdded(std::uint32_t id, const char* type, std::uint32_t version,
                     const spa_dict* props) override;
    void GlobalRemoved(std::uint32_t id) override;
    void NodeRemoved(const PwNode& node) override;
    void Lost() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace driverd
