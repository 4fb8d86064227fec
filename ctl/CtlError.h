// How a command ends early: an exit code and the message that goes to standard error.
#pragma once

#include <stdexcept>
#include <string>

namespace ctl {

class CtlError : public std::runtime_error {
public:
    CtlError(int exitCode, const std::string& message, std::string usageOf = {})
        : std::runtime_error(message), m_exitCode(exitCode), m_usageOf(std::move(usageOf)) {}
    int ExitCode() const { return m_exitCode; }
    // For usage errors: the command whose synopsis is printed after the message.
    const std::string& UsageOf() const { return m_usageOf; }

private:
    int m_exitCode;
    std::string m_usageOf;
};

}  // namespace ctl
