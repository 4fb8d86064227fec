// Reading one request message of the driver socket and building its reply, by the
// framing of wire/SocketFraming.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeldaemon {

struct ParsedRequest {
    bool hasSequence = false;  // false when the message was too short to carry one
    std::uint32_t sequence = 0;
    std::uint32_t code = 0;
    std::uint32_t outSize = 0;
    const std::uint8_t* in = nullptr;
    std::uint32_t inSize = 0;
};

// Returns 0 for a well-formed request, else the status of the error reply: EPROTO for a
// short message, a wrong magic or an input that does not match inSize; EINVAL for sizes
// over the payload limit or a message larger than any request (`truncated`).
std::uint32_t ParseRequest(const std::uint8_t* data, std::size_t size, bool truncated,
                           ParsedRequest* request);

// Where a reply's output starts in its message: the server has the driver write it there,
// then puts the header in front of it, so a reply is built without a copy.
constexpr std::size_t kReplyOutputOffset = 16;

// Writes the reply header for `outLength` bytes of output that already sit at
// message + kReplyOutputOffset, and returns the size of the whole message.
std::size_t FinishReply(std::uint8_t* message, std::uint32_t sequence, std::uint32_t status,
                        std::uint32_t outLength);

}  // namespace zeldaemon
