/*
 * Sends a client its answers whole or not at all while the connection lasts, so a slow reader
 * never sees two spliced together. Send gathers bytes in partial_ up to a carriage return or the
 * length limit, Answer moves them to owed_, and Pass writes that out. Once a pass stalls, stalled_
 * makes later ones try without waiting, until owed_ is empty.
 */
#include "tools/sim/ClientOutlet.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace kabinvox::sim {

bool ClientOutlet::Send(int fd, const char* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        partial_ += data[i];
        if (data[i] != '\r' && partial_.size() < kLongestAnswer) continue;
        const bool kept = Answer(fd, partial_);
        partial_.clear();
        if (!kept) return false;
    }
    return true;
}

bool ClientOutlet::Resume(int fd) { return Pass(fd, 0) != Outcome::Lost; }

bool ClientOutlet::Answer(int fd, const std::string& answer) {
    if (!owed_.empty()) {
        const Outcome rest = Pass(fd, stalled_ ? 0 : kClientWaitMs);
        if (rest == Outcome::Lost) return false;
        // The older answer's unsent tail stays owed; true means the client is still connected.
        if (rest == Outcome::Stalled) return true;  // dropped whole
    }
    owed_ = answer;
    return Pass(fd, stalled_ ? 0 : kClientWaitMs) != Outcome::Lost;
}

// The wait applies to each poll, not to the whole pass.
ClientOutlet::Outcome ClientOutlet::Pass(int fd, int waitMs) {
    while (!owed_.empty()) {
        const ssize_t n = ::send(fd, owed_.data(), owed_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            owed_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Outcome::Lost;
        pollfd room{fd, POLLOUT, 0};
        if (waitMs == 0 || ::poll(&room, 1, waitMs) <= 0) {
            stalled_ = true;
            return Outcome::Stalled;
        }
    }
    stalled_ = false;
    return Outcome::Taken;
}

}  // namespace kabinvox::sim
