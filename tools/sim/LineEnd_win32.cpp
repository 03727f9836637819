/*
 * Serves the line through an open COM port, translating the port's wait results and success flags
 * into the LineEnd events and counts.
 */
#include "tools/sim/LineEnd.h"

#include <algorithm>
#include <cstdint>

namespace kabinvox::sim {

LineEnd::LineEnd(serial::ComPort& port) : port_(port) {}

// A COM port's writes finish within their own deadline, so it is never waited on for room.
LineEvent LineEnd::Wait(bool, Clock::time_point deadline) {
    // Left empty, it means no deadline; a deadline already past is raised to 0 so that no negative
    // wait is passed on.
    std::optional<std::chrono::milliseconds> timeout;
    if (deadline != Clock::time_point::max())
        timeout = std::max(std::chrono::milliseconds(0),
                           std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    switch (port_.WaitInput(*wake_, timeout)) {
        case serial::InputState::Readable:
            return LineEvent::Input;
        case serial::InputState::Quiet:
            return LineEvent::Deadline;
        case serial::InputState::Woken:
            return LineEvent::Woken;
        case serial::InputState::HungUp:
            break;
    }
    return LineEvent::Lost;
}

long LineEnd::Read(char* buffer, std::size_t capacity) {
    return port_.ReadAvailable(reinterpret_cast<std::uint8_t*>(buffer), capacity);
}

long LineEnd::Write(const char* bytes, std::size_t count) {
    // The port reports success or failure, not a partial count, so a success stands for all the
    // bytes.
    if (!port_.WritePort(reinterpret_cast<const std::uint8_t*>(bytes), count)) return -1;
    return static_cast<long>(count);
}

}  // namespace kabinvox::sim
