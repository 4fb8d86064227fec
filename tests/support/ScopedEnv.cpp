/*
 * Sets one environment variable for the object's lifetime, then restores its earlier value or
 * removes it.
 */
#include "support/ScopedEnv.h"

#include <stdlib.h>

namespace zeltest {

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : m_name(std::move(name)) {
    // Copied before setenv runs, since setenv may invalidate the pointer getenv returned.
    if (const char* previous = ::getenv(m_name.c_str())) m_previous = previous;
    ::setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_previous)
        ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

}  // namespace zeltest
