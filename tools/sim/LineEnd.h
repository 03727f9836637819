#pragma once
// The unit's end of a serial line, as the Server serves it: a file descriptor (a
// pseudo-terminal's master, a serial device, one end of a socket pair) or, on Windows, an open
// COM port. The owner of the line keeps it open while a LineEnd serves it. Reads and writes
// never wait; Wait waits for input, for room to write when asked, for a deadline or for Wake.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "serial/ComPortUnit.h"

namespace kabinvox::sim {

#ifdef _WIN32
using LineHandle = serial::ComPort&;
#else
using LineHandle = int;
#endif

enum class LineEvent : std::uint8_t { Input, Room, Deadline, Woken, Lost };

// Owned by the Server; one serving thread reads, writes and waits, any thread wakes it.
class LineEnd {
  public:
    using Clock = std::chrono::steady_clock;

    // Makes a descriptor non-blocking. Throws std::system_error when it cannot.
    explicit LineEnd(LineHandle line);
    LineEnd(const LineEnd&) = delete;
    LineEnd& operator=(const LineEnd&) = delete;

    // Clock::time_point::max() waits without a deadline. Woken from a Wake until Rearm.
    LineEvent Wait(bool forRoom, Clock::time_point deadline);
    // The count read into buffer, 0 when nothing is there, -1 when the line is lost (its end,
    // a hang-up or an error).
    long Read(char* buffer, std::size_t capacity);
    // The count taken, 0 when the line has no room now, -1 when it is lost.
    long Write(const char* bytes, std::size_t count);
    void Wake() { wake_->Signal(); }
    // Clears a Wake, once its waiter has returned: a signalled wake-up stays so, so the next
    // run waits on a new one.
    void Rearm() { wake_.emplace(); }

  private:
#ifdef _WIN32
    serial::ComPort& port_;
#else
    int fd_;
#endif
    std::optional<serial::WakeUp> wake_{std::in_place};
};

}  // namespace kabinvox::sim
