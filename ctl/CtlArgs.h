// The command line of one subcommand: its options and the words that remain, and the
// readers of the values people type (depths, rates, on/off, list positions).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ctl {

class CommandArgs {
public:
    // `flags` take no value, `valued` take the next word. "--" ends the options; "-" and
    // words not starting with "-" are positional. An unknown option is a usage error of
    // `command`.
    CommandArgs(const std::string& command, const std::vector<std::string>& words,
                const std::set<std::string>& flags, const std::set<std::string>& valued = {});

    bool Has(const std::string& option) const;
    const std::string* Value(const std::string& option) const;
    const std::vector<std::string>& Positional() const { return m_positional; }
    // Usage error unless there are between `min` and `max` positional words.
    void ExpectPositional(std::size_t min, std::size_t max) const;

private:
    std::string m_command;
    std::set<std::string> m_flags;
    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_positional;
};

// "4ms", "4.5 ms", "4500us", "4500µs" to microseconds; also what 'get' prints ("4.0 ms,
// 192 samples"). A unit is required, so that a number means the same to everyone. Usage
// error of `command` otherwise.
std::uint32_t ParseDepthUs(const std::string& text, const std::string& command);

// "48000", "48000Hz", "48k", "48kHz", "44.1 kHz", "22.05kHz" to Hz; also what 'get rate'
// prints ("48.0 kHz (manual)").
std::uint32_t ParseRateHz(const std::string& text, const std::string& command);

// on/off, 1/0, true/false, yes/no.
bool ParseOnOff(const std::string& text, const std::string& command);

// A position in a list, counted from 0: only digits; nothing for any other text.
bool ParseIndex(const std::string& text, std::size_t& index);

}  // namespace ctl
