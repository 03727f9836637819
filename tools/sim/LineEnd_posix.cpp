/*
 * Serves the line through a non-blocking descriptor, polled together with the wake-up's handle.
 * Wait reports one event at a time, and Read and Write turn errno into the count, 0 or -1 their
 * callers expect.
 */
#include "tools/sim/LineEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

namespace kabinvox::sim {

namespace {

int PollTimeout(LineEnd::Clock::time_point deadline) {
    if (deadline == LineEnd::Clock::time_point::max()) return -1;
    const auto now = LineEnd::Clock::now();
    if (deadline <= now) return 0;
    // Rounded up, because 0.4 ms cut to 0 would make poll return early and the caller spin until
    // the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(ms, INT_MAX));
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

void SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "fcntl");
}

}  // namespace

LineEnd::LineEnd(int fd) : fd_(fd) { SetNonBlocking(fd_); }

LineEvent LineEnd::Wait(bool forRoom, Clock::time_point deadline) {
    pollfd fds[2] = {
        {fd_, static_cast<short>(POLLIN | (forRoom ? POLLOUT : 0)), 0},
        {wake_->Handle(), POLLIN, 0},
    };
    int ready = 0;
    // A signal restarts the poll with the timeout worked out afresh, so interruptions do not push
    // the deadline back.
    while ((ready = poll(fds, 2, PollTimeout(deadline))) < 0) {
        if (errno != EINTR) return LineEvent::Lost;
    }
    if (fds[1].revents != 0) return LineEvent::Woken;
    if (ready == 0) return LineEvent::Deadline;
    // Tested before the hang-up, so bytes that arrived ahead of it are still read.
    if ((fds[0].revents & POLLIN) != 0) return LineEvent::Input;
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return LineEvent::Lost;
    return LineEvent::Room;
}

long LineEnd::Read(char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t n = read(fd_, buffer, capacity);
        if (n > 0) return static_cast<long>(n);
        // End of file counts as a lost line, so capacity must not be 0.
        if (n == 0) return -1;
        if (errno == EINTR) continue;
        return WouldBlock(errno) ? 0 : -1;
    }
}

long LineEnd::Write(const char* bytes, std::size_t count) {
    for (;;) {
        const ssize_t n = write(fd_, bytes, count);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return WouldBlock(errno) ? 0 : -1;
    }
}

}  // namespace kabinvox::sim
