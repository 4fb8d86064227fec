/*
 * Creates the temporary directory first, then points XDG_RUNTIME_DIR at its path.
 */
#include "support/ScopedRunDir.h"

namespace zeltest {

ScopedRunDir::ScopedRunDir(const std::string& prefix)
    : m_dir(prefix), m_runDir("XDG_RUNTIME_DIR", m_dir.Path()) {}

}  // namespace zeltest
