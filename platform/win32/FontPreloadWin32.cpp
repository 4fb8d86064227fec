// Windows keeps its fonts loaded in the system: there is nothing to load ahead.
#include "platform/FontPreload.h"

namespace platform {

FontPreload::FontPreload() = default;
FontPreload::~FontPreload() { Wait(); }

void FontPreload::Wait() {
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace platform
