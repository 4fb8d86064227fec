/*
 * Keeps a ClockState as key=value text and counters as decimal text, in files per card. Writers
 * take an flock on a sibling ".lock" file and write a temporary file that is renamed over the
 * target. UpdateClockState and IncrementCount do their read-modify-write inside that lock.
 * LoadClockState and ReadCount take no lock and rely on the rename to show either the old or the
 * new file.
 */
#include "support/pipewire/FakeCardState.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zelfake {
namespace {

// A trailing ';' adds no empty part: "a;b;" gives {a, b}, while "a;;b" keeps the empty middle
// part.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ';')) parts.push_back(part);
    return parts;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    // For example, {"Internal", "S/PDIF"} becomes "Internal;S/PDIF".
    for (const std::string& part : parts) text += (text.empty() ? "" : ";") + part;
    return text;
}

bool ReadText(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    // A missing file returns false and leaves *text untouched.
    if (!file) return false;
    std::stringstream buffer;
    buffer << file.rdbuf();
    *text = buffer.str();
    return true;
}

// Written beside the target and renamed over it: a watcher sees one complete change.
bool WriteAtomically(const std::string& path, const std::string& text) {
    // The ".new" name is fixed per target, so writers to one path must hold the lock.
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file << text;
        // A failed write shows at flush; the file closes at the block's end, before the rename.
        if (!file.flush()) return false;
    }
    // rename within one directory replaces the target in one step.
    return ::rename(temporary.c_str(), path.c_str()) == 0;
}

// An exclusive lock on <path>.lock for one read-modify-write.
class FileLock {
public:
    // The lock lives in a separate file because the data file is replaced by rename, and a lock on
    // it would stay on the old inode. O_CLOEXEC keeps exec'd children from inheriting it.
    explicit FileLock(const std::string& path)
        : m_fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // Blocks until other holders release the lock; closing the descriptor in the destructor
        // releases it.
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~FileLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

}  // namespace

// For example, CardDir("/run/x", 1) gives "/run/x/card1", and ControlsPath gives
// "/run/x/card1/controls".
std::string CardDir(const std::string& dir, int card) {
    return dir + "/card" + std::to_string(card);
}
std::string ControlsPath(const std::string& dir, int card) {
    return CardDir(dir, card) + "/controls";
}
std::string XrunsPath(const std::string& dir, int card) { return CardDir(dir, card) + "/xruns"; }
std::string WritingPath(const std::string& dir, int card) {
    return CardDir(dir, card) + "/writing";
}

std::string FormatClockState(const ClockState& state) {
    std::vector<std::string> valid;
    // Flags are written as "1" or "0", so {true, true, false} becomes "1;1;0".
    for (bool flag : state.valid) valid.push_back(flag ? "1" : "0");
    std::ostringstream out;
    out << "selector=" << state.selector << "\n"
        << "sources=" << Join(state.sources) << "\n"
        << "valid=" << Join(valid) << "\n"
        << "current=" << state.current << "\n"
        << "busy=" << (state.busy ? 1 : 0) << "\n"
        << "delay_ms=" << state.delayMs << "\n"
        << "ignore_writes=" << (state.ignoreWrites ? 1 : 0) << "\n";
    return out.str();
}

bool ParseClockState(const std::string& text, ClockState* state) {
    ClockState parsed;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        // Lines without '=' and unknown keys are skipped; absent keys keep ClockState's defaults,
        // and for a repeated key the later line wins.
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // Parsed for every line; non-numeric text yields 0 and is used only by numeric keys.
        const unsigned long number = std::strtoul(value.c_str(), nullptr, 10);
        if (key == "selector")
            parsed.selector = value;
        else if (key == "sources")
            parsed.sources = Split(value);
        else if (key == "valid") {
            // Drops the default flags so the file's list replaces them.
            parsed.valid.clear();
            for (const std::string& flag : Split(value)) parsed.valid.push_back(flag == "1");
        } else if (key == "current")
            parsed.current = static_cast<unsigned>(number);
        else if (key == "busy")
            parsed.busy = number != 0;
        else if (key == "delay_ms")
            parsed.delayMs = static_cast<unsigned>(number);
        else if (key == "ignore_writes")
            parsed.ignoreWrites = number != 0;
    }
    // Requires one validity flag per source and current inside sources, else *state is untouched:
    // sources "A;B" with valid "1" is rejected.
    if (parsed.sources.empty() || parsed.valid.size() != parsed.sources.size() ||
        parsed.current >= parsed.sources.size())
        return false;
    *state = parsed;
    return true;
}

bool LoadClockState(const std::string& path, ClockState* state) {
    std::string text;
    return ReadText(path, &text) && ParseClockState(text, state);
}

bool SaveClockState(const std::string& path, const ClockState& state) {
    FileLock lock(path);
    return lock.Held() && WriteAtomically(path, FormatClockState(state));
}

bool UpdateClockState(const std::string& path, const std::function<bool(ClockState&)>& change) {
    FileLock lock(path);
    ClockState state;
    if (!lock.Held() || !LoadClockState(path, &state)) return false;
    // A change that declines writes nothing and still reports success.
    if (!change(state)) return true;
    return WriteAtomically(path, FormatClockState(state));
}

unsigned long ReadCount(const std::string& path) {
    std::string text;
    if (!ReadText(path, &text)) return 0;
    // Text that is not a number also reads as 0.
    return std::strtoul(text.c_str(), nullptr, 10);
}

void IncrementCount(const std::string& path) {
    FileLock lock(path);
    // The lock keeps concurrent increments from plugins and tests from losing counts; a missing
    // file becomes "1\n".
    WriteAtomically(path, std::to_string(ReadCount(path) + 1) + "\n");
}

}  // namespace zelfake
