// What the threads of this process are doing, read from /proc (Linux): lets a test wait
// until a thread is blocked in its wait, or until every other thread has finished what
// woke it, instead of sleeping for "long enough".
#pragma once

#include <sys/types.h>

#include <chrono>

#include "support/WaitUntil.h"

namespace zeltest {

pid_t CurrentThreadId();

// Whether thread `tid` of this process sleeps inside a system call (a poll, a read, a
// lock): it does nothing until something wakes it.
bool ThreadSleeps(pid_t tid);

// Waits until thread `tid` sleeps inside a system call.
bool WaitUntilThreadSleeps(pid_t tid, std::chrono::milliseconds deadline = kWaitDeadline);

// Waits until every thread of this process other than the caller sleeps inside a system
// call: whatever a signal woke has done its work and waits again, so a test can check
// that something did not happen.
bool WaitUntilOtherThreadsSleep(std::chrono::milliseconds deadline = kWaitDeadline);

}  // namespace zeltest
