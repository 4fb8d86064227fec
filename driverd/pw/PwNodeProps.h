// Per-node parameters of a card's ALSA nodes: the Props parameter api.alsa.headroom
// (extra frames the ALSA node keeps queued, taking effect at the node's next start) and
// the rate the node runs at, from its Format parameter.
//
//   driverd::PwNodeProps params(session, [](std::uint32_t node) { RateMaybeChanged(); });
//   params.SetHeadroom(7, 256);   // every node of card 7, also those made later; false
//                                 // when it has none yet
//   params.Headroom(nodeId);      // 256 once the node reports it back
//   params.Rate(7);               // 48000 while a node of the card runs, else 0
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "driverd/pw/PwSession.h"

namespace driverd {

class PwNodeProps : public PwSession::Part {
public:
    using Changed = std::function<void(std::uint32_t nodeId)>;
    PwNodeProps(PwSession& session, Changed changed);
    ~PwNodeProps() override;

    // Also kept for the card's nodes made later, until Forget.
    bool SetHeadroom(int card, std::uint32_t frames);
    void Forget(int card);
    std::optional<std::uint32_t> Headroom(std::uint32_t nodeId) const;
    std::uint32_t Rate(int card) const;

    void NodeAdded(const PwNode& node) override;
    void NodeParam(const PwNode& node, std::uint32_t paramId, const spa_pod* param) override;
    void NodeRemoved(const PwNode& node) override;
    void Lost() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace driverd
