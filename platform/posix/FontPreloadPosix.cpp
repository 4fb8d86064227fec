// fontconfig keeps one configuration per process and makes it once, whichever thread asks
// first; the toolkit's font database then finds it made.
#include <fontconfig/fontconfig.h>

#include <system_error>

#include "platform/FontPreload.h"

namespace platform {

FontPreload::FontPreload() {
    try {
        // At the main thread's own priority: the main thread waits for it, and a lower one
        // would leave it starved on a busy machine.
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the first text measured loads the configuration itself.
    }
}

}  // namespace platform
