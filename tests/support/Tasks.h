#pragma once
// The threads of this process as the system counts them in /proc/self/task, for the tests and
// the benchmarks that look at whether a thread sleeps and what it costs; Linux only.

#include <chrono>
#include <set>

namespace kabinvox::testing {

// The task ids of the process's threads.
std::set<long> Tasks();

// A thread's time on a CPU from the scheduler's own count, and its voluntary context
// switches, each of which is a sleep that ended in a wake-up; zero for a task that is gone.
struct TaskUse {
    std::chrono::nanoseconds cpu{};
    long sleeps = 0;
};
TaskUse UseOf(long tid);

// Whether the thread sleeps, waiting for something to happen.
bool Sleeping(long tid);

}  // namespace kabinvox::testing
