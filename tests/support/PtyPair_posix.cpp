/*
 * Supplies the POSIX half of PtyPair, working on the master descriptor with poll, read and write.
 */
#include "tests/support/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kabinvox::testing {

// Without blocking, a write takes what fits and returns, so Write() can wait in short steps; the
// flags already set are kept.
PtyPair::PtyPair() { fcntl(MasterFd(), F_SETFL, fcntl(MasterFd(), F_GETFL) | O_NONBLOCK); }

PtyPair::~PtyPair() = default;

sim::LineHandle PtyPair::FarEnd() { return MasterFd(); }

bool PtyPair::AppendReadable(std::string& into, int waitMs) {
    pollfd p{MasterFd(), POLLIN, 0};
    // A hang-up with nothing left to read sets no POLLIN and counts as nothing came.
    if (poll(&p, 1, waitMs) <= 0 || (p.revents & POLLIN) == 0) return false;
    char buffer[4096];
    const ssize_t n = read(MasterFd(), buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

void PtyPair::Write(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(MasterFd(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("write to the pseudo-terminal failed");
        } else {
            // The line is full or the call was interrupted: waits up to 100 ms for room and tries
            // again, for as long as the other side takes to read.
            pollfd p{MasterFd(), POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }
}

void PtyPair::CloseMaster() { pty_.CloseMaster(); }

}  // namespace kabinvox::testing
