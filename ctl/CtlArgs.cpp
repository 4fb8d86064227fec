/*
 * Splits a subcommand's words into flags, valued options and positional words, and turns typed
 * depths, rates, on/off words and list positions into numbers. Apart from ParseIndex, which
 * returns false, every failure goes through Usage, which throws a CtlError with kExitUsage naming
 * the command, so a parser that returns has a valid value. Depth and rate parsing follow the same
 * steps: lower-case and trim, strip the suffix that 'get' prints, pick the unit by how the text
 * ends, cut out the number before it, and scale it with ParseScaled to a whole count of
 * microseconds or hertz.
 */
#include "CtlArgs.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <regex>

#include "Ctl.h"
#include "CtlError.h"

namespace ctl {

namespace {

// Declared noreturn so that a caller such as ParseOnOff may end without a return statement after
// calling it.
[[noreturn]] void Usage(const std::string& command, const std::string& message) {
    throw CtlError(kExitUsage, message, command);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Each byte goes through unsigned char because passing a negative char to tolower is undefined.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A decimal number with at most `maxDecimals` digits after the point, scaled by
// 10^maxDecimals. False for anything else, also for a value beyond 32 bits once scaled.
bool ParseScaled(const std::string& text, int maxDecimals, std::uint32_t& result) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    int decimals = -1;  // -1: no point seen yet
    bool digits = false;
    for (const char c : text) {
        // Only the first point starts the fraction; a second point falls through to the digit
        // check below and fails.
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        // Counts fraction digits and refuses one past maxDecimals, so with maxDecimals 0 any digit
        // after the point fails: "4500.5us" is refused, while "4500.us" is taken as 4500.
        if (decimals >= 0 && ++decimals > maxDecimals) return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Caps the running value at the 32-bit maximum times 1000, so the next digit and the later
        // scaling by at most 10^3 that callers ask for stay within 64 bits.
        if (value > std::numeric_limits<std::uint32_t>::max() * 1000ull) return false;
        digits = true;
    }
    // Text without a single digit, such as ".", is refused.
    if (!digits) return false;
    // Pads the fraction out to maxDecimals places. Example: "4.5" with 3 places reads as 45 with
    // one decimal, then two more multiplications give 4500. With no point, decimals is -1, max
    // makes it 0, and all places are added.
    for (int i = std::max(decimals, 0); i < maxDecimals; ++i) value *= 10;
    // Only after scaling is the result known to fit. "4294968ms" passes the digit loop, but
    // 4294968000 is above the 32-bit maximum and is refused here.
    if (value > std::numeric_limits<std::uint32_t>::max()) return false;
    result = static_cast<std::uint32_t>(value);
    return true;
}

// Strips blanks and tabs at both ends; text made only of them becomes empty, and every unit branch
// then refuses it.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The number in front of a unit of `unitSize` bytes, with the blanks between them dropped
// ("1.0 ms" as 'get' prints it, or "1.0ms").
std::string NumberBefore(const std::string& text, std::size_t unitSize) {
    // Callers check the unit with EndsWith first, so the subtraction cannot go below zero. Only
    // spaces are dropped, so a tab between number and unit stays and makes ParseScaled fail.
    std::string number = text.substr(0, text.size() - unitSize);
    while (!number.empty() && number.back() == ' ') number.pop_back();
    return number;
}

}  // namespace

CommandArgs::CommandArgs(const std::string& command, const std::vector<std::string>& words,
                         const std::set<std::string>& flags, const std::set<std::string>& valued)
    : m_command(command) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" is shorter than two characters and counts as positional, as does every word
        // after "--"; the "--" itself is dropped.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            m_positional.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (flags.count(word)) {
            m_flags.insert(word);
        } else if (valued.count(word)) {
            // The next word is taken as the value even when it begins with '-', and an option
            // given twice keeps its last value.
            if (i + 1 >= words.size()) Usage(command, "option " + word + " needs a value");
            m_values[word] = words[++i];
        } else {
            Usage(command, "unknown option " + word);
        }
    }
}

bool CommandArgs::Has(const std::string& option) const { return m_flags.count(option) != 0; }

const std::string* CommandArgs::Value(const std::string& option) const {
    const auto it = m_values.find(option);
    return it == m_values.end() ? nullptr : &it->second;
}

void CommandArgs::ExpectPositional(std::size_t min, std::size_t max) const {
    if (m_positional.size() < min) Usage(m_command, "missing argument");
    // Names the first surplus word, the one at position max.
    if (m_positional.size() > max) Usage(m_command, "unexpected argument " + m_positional[max]);
}

std::uint32_t ParseDepthUs(const std::string& text, const std::string& command) {
    // What 'get' prints may come back whole: "4.0 ms, 192 samples".
    std::string lower = Lower(Trim(text));
    // Static, so the pattern is compiled once; the $ anchors it so only the trailing suffix 'get'
    // prints is removed. Example: "4.0 ms, 192 samples" becomes "4.0 ms", the ms branch cuts out
    // "4.0", and ParseScaled with 3 places gives 4000 microseconds.
    static const std::regex samples(R"(, *(\d+ samples|samples unknown \(no rate\))$)");
    lower = std::regex_replace(lower, samples, "");
    std::uint32_t us = 0;
    bool ok = false;
    if (EndsWith(lower, "ms")) {
        ok = ParseScaled(NumberBefore(lower, 2), 3, us);
    } else if (EndsWith(lower, "us")) {
        ok = ParseScaled(NumberBefore(lower, 2), 0, us);
    } else if (EndsWith(lower, "\xc2\xb5s")) {  // µs
        ok = ParseScaled(NumberBefore(lower, 3), 0, us);
    }
    if (!ok) {
        Usage(command, "'" + text +
                           "' is not a buffer depth: give it in ms or us, e.g. 4ms, 4.5 ms, "
                           "4500us");
    }
    return us;
}

std::uint32_t ParseRateHz(const std::string& text, const std::string& command) {
    // What 'get rate' prints may come back whole: "48.0 kHz (manual)".
    std::string lower = Lower(Trim(text));
    static const std::regex mode(R"( *\((manual|automatic|mode unknown)\)$)");
    lower = std::regex_replace(lower, mode, "");
    std::uint32_t hz = 0;
    bool ok = false;
    // khz is tested before hz, because hz would also match and leave the k inside the number.
    // Example: "44.1 kHz" gives "44.1", scaled by 10^3 to 44100.
    if (EndsWith(lower, "khz")) {
        ok = ParseScaled(NumberBefore(lower, 3), 3, hz);
    } else if (EndsWith(lower, "k")) {
        ok = ParseScaled(NumberBefore(lower, 1), 3, hz);
    } else if (EndsWith(lower, "hz")) {
        ok = ParseScaled(NumberBefore(lower, 2), 0, hz);
    } else {
        ok = ParseScaled(lower, 0, hz);
    }
    if (!ok) {
        Usage(command, "'" + text +
                           "' is not a sampling rate: give it in Hz or kHz, e.g. 48000, 48k, "
                           "48kHz or 44.1kHz");
    }
    return hz;
}

bool ParseOnOff(const std::string& text, const std::string& command) {
    const std::string lower = Lower(text);
    // Compared without trimming, so " on" with a leading blank is refused.
    if (lower == "on" || lower == "1" || lower == "true" || lower == "yes") return true;
    if (lower == "off" || lower == "0" || lower == "false" || lower == "no") return false;
    Usage(command, "'" + text + "' is neither on nor off (also taken: yes/no, true/false, 1/0)");
}

bool ParseIndex(const std::string& text, std::size_t& index) {
    // Nine digits at most keep stoul within range, so it cannot throw; a sign or a blank fails the
    // digit check below.
    if (text.empty() || text.size() > 9) return false;
    if (!std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return false;
    }
    index = static_cast<std::size_t>(std::stoul(text));
    return true;
}

}  // namespace ctl
