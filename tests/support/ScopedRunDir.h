// A private run directory for one test: XDG_RUNTIME_DIR names a fresh 0700 directory
// while the object lives, so locks, channels and driver sockets of parallel tests never
// meet and no test reaches a driver of the user's session.
#pragma once

#include <string>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace zeltest {

class ScopedRunDir {
public:
    explicit ScopedRunDir(const std::string& prefix = "zel-run");
    ScopedRunDir(const ScopedRunDir&) = delete;
    ScopedRunDir& operator=(const ScopedRunDir&) = delete;

    const std::string& Path() const { return m_dir.Path(); }

private:
    TempDir m_dir;  // removed after the variable is put back
    ScopedEnv m_runDir;
};

}  // namespace zeltest
