#pragma once
// A wait's deadline as the system's waits take it.

#include <chrono>

namespace kabinvox::serial {

using Clock = std::chrono::steady_clock;

// Whole milliseconds left until the deadline, rounded up so that a wait never ends early and
// spins; 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline);

}  // namespace kabinvox::serial
