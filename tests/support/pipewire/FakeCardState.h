// The fake USB card's state, kept in files under <dir>/card<N>/ so that the ALSA plugins
// (loaded into PipeWire and into test processes) and the tests share it: the clock
// selector's controls, and the PCM's underrun count. Writes replace a file atomically
// under a lock, so a reader never sees half a file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelfake {

// The clock selector of a UAC2-style card as its control device shows it.
struct ClockState {
    std::string selector = "Zel Clock Source";  // the ENUMERATED element's name
    std::vector<std::string> sources{"Internal", "S/PDIF", "ADAT"};
    std::vector<bool> valid{true, true, false};  // "<source> Validity", one per source
    unsigned current = 0;                        // index into sources
    bool busy = false;          // a write fails with EBUSY, as a card mid-stream may
    unsigned delayMs = 0;       // a write takes this long, as a slow control transfer does
    bool ignoreWrites = false;  // a write reports success but changes nothing
};

std::string CardDir(const std::string& dir, int card);
std::string ControlsPath(const std::string& dir, int card);
std::string XrunsPath(const std::string& dir, int card);
// Exists while a delayed write is under way, so a test can act in its middle.
std::string WritingPath(const std::string& dir, int card);

// Text form: one `key=value` per line; lists separated by ';'.
std::string FormatClockState(const ClockState& state);
bool ParseClockState(const std::string& text, ClockState* state);

bool LoadClockState(const std::string& path, ClockState* state);
// Reads, lets `change` edit, and writes back under the lock; `change` returning false
// leaves the file as it was. Returns false when the file cannot be read or written.
bool UpdateClockState(const std::string& path, const std::function<bool(ClockState&)>& change);
bool SaveClockState(const std::string& path, const ClockState& state);

// The PCM's underrun/overrun count (0 when the file is missing).
unsigned long ReadCount(const std::string& path);
void IncrementCount(const std::string& path);

}  // namespace zelfake
