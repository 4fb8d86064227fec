// The one walk over a received message's SCM_RIGHTS descriptors.
#include "platform/posix/ReceivedDescriptor.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace platform::posix {

int TakeFirstReceivedDescriptor(msghdr& message) {
    int first = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // cmsg_len covers the header plus its data, so subtracting CMSG_LEN(0) leaves the payload;
        // a header carrying three descriptors gives count 3.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            // Descriptors from every SCM_RIGHTS header are counted together: only the first one is
            // kept, and later ones in the same or a later header are closed.
            if (first < 0)
                first = fd;
            else
                ::close(fd);
        }
    }
    return first;
}

}  // namespace platform::posix
