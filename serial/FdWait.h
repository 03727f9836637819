#pragma once
// Waits on file descriptors and writes through them against a deadline, as the serial line
// and the network socket both do. POSIX only.

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "serial/Deadline.h"

namespace kabinvox::serial {

// Polls until something is ready or the deadline passes (without one, until something is
// ready), waiting on through signals; poll's result.
int PollUntil(pollfd* fds, nfds_t count, std::optional<Clock::time_point> deadline);

// One non-blocking write as write(2) makes it.
using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t count);

// Writes every byte through the descriptor, waiting for room while its queue is full, until
// the deadline: 0, or the system's error number (ETIMEDOUT with bytes left at the deadline).
// A hang-up or error ends the wait for room, and the next write reports it.
int WriteUntil(int fd, const std::uint8_t* data, std::size_t count, Clock::time_point deadline,
               WriteCall write);

}  // namespace kabinvox::serial
