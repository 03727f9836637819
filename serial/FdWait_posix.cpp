/*
 * Retries system calls against a fixed deadline, working out the time left before each wait so
 * that interruptions do not extend it.
 */
#include "serial/FdWait.h"

#include <cerrno>

namespace kabinvox::serial {

int PollUntil(pollfd* fds, nfds_t count, std::optional<Clock::time_point> deadline) {
    int ready = 0;
    do {
        ready = ::poll(fds, count, deadline ? MillisecondsLeft(*deadline) : -1);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

int WriteUntil(int fd, const std::uint8_t* data, std::size_t count, Clock::time_point deadline,
               WriteCall write) {
    std::size_t done = 0;
    while (done < count) {
        // The write comes before the deadline check, so even a late call makes one attempt.
        const ssize_t written = write(fd, data + done, count - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        const int waitMs = MillisecondsLeft(deadline);
        if (waitMs == 0) return ETIMEDOUT;
        pollfd room{fd, POLLOUT, 0};
        // Timeouts, signals and hang-ups all lead back to the write; only a descriptor that is not
        // open ends here.
        if (::poll(&room, 1, waitMs) > 0 && (room.revents & POLLNVAL) != 0) return EBADF;
    }
    return 0;
}

}  // namespace kabinvox::serial
