// Windows keeps its fonts loaded in the system: there is nothing to load ahead.
#include "platform/FontPreload.h"

namespace platform {

FontPreload::FontPreload() = default;

}  // namespace platform
