// Which key a card is kept under. The USB serial is the key, so names and ids follow a
// device to another port; but two devices may carry the same serial (cheap ones often
// do). The second one present is kept under "serial@port" instead, and the port each
// key was last seen at decides, after a restart, which of the two is which.
#include <algorithm>

#include "driverd/core/LinuxAudioBackend.h"

namespace driverd {

// The same card number, or the same serial in the same port: PipeWire announcing a card
// again (after a reconnect, or a replug seen before the unplug).
bool LinuxAudioBackend::SameDevice(const Present& present, const MirrorCard& arrived) {
    return present.card.card == arrived.card ||
           (present.serialKey == arrived.key && present.card.port == arrived.port);
}

std::string LinuxAudioBackend::KeyFor(const MirrorCard& card) const {
    auto taken = [&](const std::string& key) {
        return std::any_of(m_present.begin(), m_present.end(), [&](const Present& p) {
            return p.card.key == key && !SameDevice(p, card);
        });
    };
    const std::string twin = card.port.empty() ? card.key : card.key + "@" + card.port;
    if (!taken(card.key)) {
        // The serial's device was last seen at another port, and this port's twin has
        // been seen before: this is the twin, not the device moved to another port.
        const auto named = m_names.byKey.find(card.key);
        const bool twinSeen = !card.port.empty() && named != m_names.byKey.end() &&
                              !named->second.port.empty() && named->second.port != card.port &&
                              m_kept.byKey.count(twin);
        if (!twinSeen || taken(twin)) return card.key;
    }
    // A device whose own serial looks like another's twin key is rare; a number after
    // the port keeps them apart all the same.
    std::string key = twin;
    for (unsigned n = 2; taken(key); ++n) key = twin + "." + std::to_string(n);
    return key;
}

}  // namespace driverd
