// The descriptor that came with a received message as SCM_RIGHTS ancillary data: every
// receiver of our socket framing takes at most one and must not leak the others.
#pragma once

#include <sys/socket.h>

namespace platform::posix {

// The first descriptor that `message` carried (-1 when none); every further one is closed.
// The caller owns the returned descriptor.
int TakeFirstReceivedDescriptor(msghdr& message);

}  // namespace platform::posix
