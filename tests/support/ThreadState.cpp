#include "support/ThreadState.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace zeltest {

pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool ThreadSleeps(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    // The state follows the command name in parentheses, which may itself hold any
    // character: look after the last ')'.
    std::string stat;
    std::getline(std::ifstream(task + "/stat"), stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S')
        return false;
    // "S" alone also covers a thread between two steps of its own; a system call number
    // here (not "running") says it sleeps inside the kernel.
    std::string syscall;
    std::ifstream(task + "/syscall") >> syscall;
    return !syscall.empty() && std::isdigit(static_cast<unsigned char>(syscall[0]));
}

bool WaitUntilThreadSleeps(pid_t tid, std::chrono::milliseconds deadline) {
    return WaitUntil([tid] { return ThreadSleeps(tid); }, deadline);
}

bool WaitUntilOtherThreadsSleep(std::chrono::milliseconds deadline) {
    const pid_t self = CurrentThreadId();
    return WaitUntil(
        [self] {
            std::error_code error;
            for (const auto& entry :
                 std::filesystem::directory_iterator("/proc/self/task", error)) {
                const pid_t tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
                // A thread that ended while the list was read sleeps for good.
                if (tid != self && !ThreadSleeps(tid) &&
                    std::filesystem::exists(entry.path(), error))
                    return false;
            }
            return !error;
        },
        deadline);
}

}  // namespace zeltest
