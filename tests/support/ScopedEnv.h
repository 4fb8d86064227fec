// One environment variable set for the object's lifetime, and put back as it was after.
#pragma once

#include <optional>
#include <string>

namespace zeltest {

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;  // empty: the variable was not set
};

}  // namespace zeltest
