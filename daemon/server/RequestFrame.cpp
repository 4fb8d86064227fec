/*
 * Checks the header and sizes of one request message, and writes a reply header in front of output
 * that is already placed after it.
 */
#include "daemon/server/RequestFrame.h"

#include <cerrno>
#include <cstring>

#include "wire/SocketFraming.h"

namespace zeldaemon {

using wire::kMaxPayload;
using wire::kReplyMagic;
using wire::kRequestMagic;
using wire::ReplyHeader;
using wire::RequestHeader;

std::uint32_t ParseRequest(const std::uint8_t* data, std::size_t size, bool truncated,
                           ParsedRequest* request) {
    *request = ParsedRequest{};
    // The sequence is taken from any message long enough to hold it, so even a malformed request
    // gets an error reply the client can match.
    if (size >= offsetof(RequestHeader, code)) {
        std::memcpy(&request->sequence, data + offsetof(RequestHeader, sequence),
                    sizeof request->sequence);
        request->hasSequence = true;
    }
    if (size < sizeof(RequestHeader)) return EPROTO;
    RequestHeader header;
    std::memcpy(&header, data, sizeof header);
    if (header.magic != kRequestMagic) return EPROTO;
    // The magic is checked first, so a truncated message with a wrong magic is answered EPROTO,
    // not EINVAL.
    if (truncated || header.inSize > kMaxPayload || header.outSize > kMaxPayload) return EINVAL;
    if (size != sizeof header + header.inSize) return EPROTO;
    request->code = header.code;
    request->outSize = header.outSize;
    request->inSize = header.inSize;
    request->in = data + sizeof header;
    return 0;
}

// FinishReply writes the header over exactly the bytes in front of the output.
static_assert(kReplyOutputOffset == sizeof(ReplyHeader));

std::size_t FinishReply(std::uint8_t* message, std::uint32_t sequence, std::uint32_t status,
                        std::uint32_t outLength) {
    const ReplyHeader header{kReplyMagic, sequence, status, outLength};
    std::memcpy(message, &header, sizeof header);
    return sizeof header + outLength;
}

}  // namespace zeldaemon
