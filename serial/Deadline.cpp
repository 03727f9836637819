/*
 * Turns a deadline into a wait's int timeout: 0.2 ms left gives 1, and a huge remainder gives
 * INT_MAX.
 */
#include "serial/Deadline.h"

#include <algorithm>
#include <climits>

namespace kabinvox::serial {

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

}  // namespace kabinvox::serial
