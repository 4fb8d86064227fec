// Which key a card is kept under. The USB serial is the key, so names and ids follow a
// device to another port; but two devices may carry the same serial (cheap ones often
// do). The second one present is kept under "serial@port" instead, and the port each
// key was last seen at decides, after a restart, which of the two is which.
#include "driverd/core/LinuxAudioBackend.h"

namespace driverd {

std::string LinuxAudioBackend::KeyFor(const MirrorCard& card) const {
    if (card.port.empty()) return card.key;  // the port is in the key already
    const std::string twin = card.key + "@" + card.port;
    for (const Present& p : m_present)
        if (p.card.card != card.card && p.card.key == card.key && p.card.port != card.port)
            return twin;
    // The serial's device was last seen at another port, and this port's twin has been
    // seen before: this is the twin, not the device moved to another port.
    const auto named = m_names.byKey.find(card.key);
    if (named != m_names.byKey.end() && !named->second.port.empty() &&
        named->second.port != card.port && m_kept.byKey.count(twin))
        return twin;
    return card.key;
}

}  // namespace driverd
