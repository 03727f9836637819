#include "serial/Socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "serial/FdWait.h"
#include "serial/PortError.h"

namespace kabinvox::serial {

namespace {

// As on the serial line: a few lines' worth queued, so that a far end that stops reading
// makes the writes run into their deadline instead of filling megabytes.
constexpr int kSendBuffer = 16 * 1024;
// A far end that vanishes without a word: what was sent goes unacknowledged, and the
// connection is given up after this long, so that the next write fails.
constexpr unsigned kUnacknowledgedMs = 10000;
// An idle connection is probed after this long, and given up after a few unanswered probes.
constexpr int kKeepAliveIdleS = 5;
constexpr int kKeepAliveIntervalS = 2;
constexpr int kKeepAliveProbes = 3;

void SetOption(int fd, int level, int name, int value) {
    // Each only tunes how soon trouble shows; a system without one still works.
    ::setsockopt(fd, level, name, &value, sizeof value);
}

// Waits until the connect under way ends or the deadline passes; the system's error number, 0
// when connected.
int FinishConnect(int fd, Clock::time_point deadline) {
    pollfd out{fd, POLLOUT, 0};
    const int ready = PollUntil(&out, 1, deadline);
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

OpenFailure ConnectFailure(int error) {
    OpenFailure failure = SystemFailure(error);
    if (error == ECONNREFUSED) failure.kind = PortFailure::Refused;
    if (error == ETIMEDOUT) failure.kind = PortFailure::NoAnswer;
    return failure;
}

}  // namespace

Socket::~Socket() { Close(); }

bool Socket::Drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    char scratch[4096];
    // A far end that floods is given up at the deadline all the same.
    for (int waitMs = MillisecondsLeft(deadline); waitMs > 0; waitMs = MillisecondsLeft(deadline)) {
        const ssize_t got = ::recv(socket_, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return true;
        pollfd input{socket_, POLLIN, 0};
        if (::poll(&input, 1, std::min(waitMs, static_cast<int>(quiet.count()))) == 0) return false;
    }
    return false;
}

int Socket::NotOpenError() { return EBADF; }
int Socket::TimedOutError() { return ETIMEDOUT; }

bool Socket::IsOpen() const { return socket_ != kNone; }

bool Socket::Connect(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                     OpenFailure& failure) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        failure = resolved == EAI_SYSTEM ? SystemFailure(errno) : OpenFailure{};
        if (resolved != EAI_SYSTEM) {
            failure.kind = PortFailure::NoSuchHost;
            failure.systemText = ::gai_strerror(resolved);
        }
        return false;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

    int error = ETIMEDOUT;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (MillisecondsLeft(deadline) == 0) {
            error = ETIMEDOUT;
            break;
        }
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        SetOption(fd, SOL_SOCKET, SO_SNDBUF, kSendBuffer);
        int done = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (done == EINPROGRESS || done == EINTR) done = FinishConnect(fd, deadline);
        if (done != 0) {
            ::close(fd);
            error = done;
            continue;
        }
        // Lines are short and each is awaited: none waits for the next to fill a segment.
        SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        SetOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUnacknowledgedMs));
        SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
        SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleS);
        SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalS);
        SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
        socket_ = fd;
        gone_ = false;
        return true;
    }
    failure = ConnectFailure(error);
    return false;
}

bool Socket::Send(const std::uint8_t* data, std::size_t count, Clock::time_point deadline,
                  int& error) const {
    if (!IsOpen()) {
        error = EBADF;
        return false;
    }
    if (gone_) {
        error = EPIPE;
        return false;
    }
    error =
        WriteUntil(socket_, data, count, deadline, [](int fd, const void* bytes, std::size_t size) {
            return ::send(fd, bytes, size, MSG_NOSIGNAL);
        });
    return error == 0;
}

InputState Socket::Wait(const WakeUp* wake, std::optional<Clock::time_point> deadline) const {
    if (!IsOpen()) return InputState::HungUp;
    pollfd fds[] = {{socket_, POLLIN | POLLRDHUP, 0},
                    {wake != nullptr ? wake->Handle() : -1, POLLIN, 0}};
    const int ready = PollUntil(fds, 2, deadline);
    if (ready < 0) return InputState::HungUp;
    // Before the input, so that a far end that never falls quiet cannot hold up a stop.
    if (fds[1].revents != 0) return InputState::Woken;
    if (ready == 0) return InputState::Quiet;
    const short events = fds[0].revents;
    const bool ended = (events & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (!ended) return (events & POLLIN) != 0 ? InputState::Readable : InputState::Quiet;
    // What the far end sent before it went is worth reading first.
    int queued = 0;
    if ((events & POLLIN) != 0 && ::ioctl(socket_, FIONREAD, &queued) == 0 && queued > 0)
        return InputState::Readable;
    gone_ = true;
    return InputState::HungUp;
}

long Socket::Receive(std::uint8_t* buffer, std::size_t capacity) const {
    if (!IsOpen()) return -1;
    if (capacity == 0) return 0;
    for (;;) {
        const ssize_t got = ::recv(socket_, buffer, capacity, MSG_DONTWAIT);
        if (got > 0) return static_cast<long>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        gone_ = true;
        return -1;
    }
}

void Socket::Close() {
    if (!IsOpen()) return;
    if (!gone_) {
        // A server that sees the connection end may drop what it has not handed to its line
        // yet (ser2net does, while the line is busy): the end waits until the far end has been
        // quiet a moment, its answers to the last lines in.
        Drain(kQuietBeforeEnd, kCloseWait);
        if (::shutdown(socket_, SHUT_WR) == 0) Drain(kCloseWait, kCloseWait);
    }
    ::close(socket_);
    socket_ = kNone;
    gone_ = false;
}

}  // namespace kabinvox::serial
