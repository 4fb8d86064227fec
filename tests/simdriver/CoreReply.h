// Test helper: one request to an in-memory SimDriverCore with its output copied out, for
// assertions on the whole answer.
#pragma once

#include <cstdint>
#include <vector>

#include "simdriver/core/SimDriverCore.h"

struct CoreReply {
    std::uint32_t status = 0;
    std::vector<std::uint8_t> out;  // the bytes written (empty on failure)
    std::uint32_t delayMs = 0;
};

inline CoreReply Handle(simdriver::SimDriverCore& core, simdriver::ConnectionId connection,
                        std::uint32_t code, const void* in, std::uint32_t inSize,
                        std::uint32_t outSize, int eventFd = -1) {
    CoreReply reply;
    reply.out.resize(outSize);
    simdriver::ReplyInfo info =
        core.HandleInto(connection, code, in, inSize, reply.out.data(), outSize, eventFd);
    reply.out.resize(info.outLength);
    reply.status = info.status;
    reply.delayMs = info.delayMs;
    return reply;
}
