#pragma once
// A test's wait against a deadline, in the milliseconds poll takes.

#include <algorithm>
#include <chrono>
#include <climits>

namespace kabinvox::testing {

// Whole milliseconds left until the deadline, rounded up so that a wait never ends early and
// spins; 0 once it has passed.
inline int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

}  // namespace kabinvox::testing
