// Platforms without a session bus: the shell's own tray icon is the only one.
#include "BusTray.h"

std::unique_ptr<CBusTray> CBusTray::Create(const Content& /*content*/, Callbacks /*callbacks*/) {
    return nullptr;
}
