#include "tests/support/TcpFarEnd.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kabinvox::testing {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

TcpFarEnd::TcpFarEnd() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no loopback listener");
    port_ = ntohs(address.sin_port);
}

TcpFarEnd::~TcpFarEnd() { HangUp(); }

bool TcpFarEnd::Accept(std::chrono::milliseconds timeout) {
    if (listener_ < 0) return false;
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return false;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    connections_.push_back(connection);
    return true;
}

void TcpFarEnd::Write(std::string_view bytes) {
    if (connections_.empty() && !Accept()) throw std::runtime_error("no connection to write to");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(connections_.back(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write to the connection failed");
        done += static_cast<std::size_t>(n);
    }
}

bool TcpFarEnd::AppendReadable(std::string& into, int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        pollfd fds[] = {{connections_.empty() ? -1 : connections_.front(), POLLIN, 0},
                        {listener_, POLLIN, 0}};
        if (::poll(fds, 2, MillisecondsLeft(deadline)) <= 0) return false;
        if (fds[1].revents != 0) Accept(std::chrono::milliseconds(0));
        if (fds[0].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(connections_.front(), buffer, sizeof buffer, 0);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        // This connection has ended: the next one's bytes come after its own.
        ::close(connections_.front());
        connections_.pop_front();
    }
}

std::string TcpFarEnd::ReadBytes(std::size_t count, std::chrono::milliseconds timeout) {
    std::string text;
    const auto deadline = Clock::now() + timeout;
    while (text.size() < count && MillisecondsLeft(deadline) > 0)
        AppendReadable(text, MillisecondsLeft(deadline));
    return text;
}

std::string TcpFarEnd::ReadUntil(std::string_view terminator, std::chrono::milliseconds timeout) {
    std::string text;
    const auto deadline = Clock::now() + timeout;
    while (!text.ends_with(terminator) && MillisecondsLeft(deadline) > 0)
        AppendReadable(text, MillisecondsLeft(deadline));
    return text;
}

std::string TcpFarEnd::ReadUntilQuiet(std::chrono::milliseconds quiet,
                                      std::chrono::milliseconds limit) {
    std::string text;
    const auto deadline = Clock::now() + limit;
    while (MillisecondsLeft(deadline) > 0 &&
           AppendReadable(text, static_cast<int>(quiet.count()))) {
    }
    return text;
}

void TcpFarEnd::HangUp() {
    for (const int connection : connections_) ::close(connection);
    connections_.clear();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

}  // namespace kabinvox::testing
