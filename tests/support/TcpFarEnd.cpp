/*
 * Takes TCP connections on a loopback port that the system picks, queues them in order of arrival,
 * sends to the newest and receives from the oldest until that one ends. The read methods share one
 * loop, which waits on the oldest connection and the listener together, so a peer may reconnect in
 * the middle of a read. Setting up and writing throw on failure, while accepting and reading
 * report a timeout through what they return.
 */
#include "tests/support/TcpFarEnd.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <stdexcept>

#include "tests/support/Deadline.h"

namespace kabinvox::testing {

namespace {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32
using Length = int;
// Winsock raises no signal when the peer has closed, so there is nothing to suppress; on POSIX
// systems the flag keeps such a send from ending the test process with SIGPIPE.
constexpr int kNoSignal = 0;
int CloseSocket(std::uintptr_t s) { return ::closesocket(static_cast<SOCKET>(s)); }
int Poll(pollfd* fds, unsigned count, int ms) { return ::WSAPoll(fds, count, ms); }
bool Interrupted() { return false; }
bool Started() {
    // A function-local static runs the start-up once per process, however many far ends a test
    // makes.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#else
using Length = std::size_t;
constexpr int kNoSignal = MSG_NOSIGNAL;
int CloseSocket(int s) { return ::close(s); }
int Poll(pollfd* fds, unsigned count, int ms) { return ::poll(fds, count, ms); }
bool Interrupted() { return errno == EINTR; }
bool Started() { return true; }
#endif

}  // namespace

TcpFarEnd::TcpFarEnd() {
    if (!Started()) throw std::runtime_error("no sockets");
    // The port in the address stays 0, which lets the system choose a free one; getsockname then
    // tells which. This has to follow bind, as there is no port to read before it.
    listener_ = static_cast<Handle>(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ == kNone || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no loopback listener");
    port_ = ntohs(address.sin_port);
}

TcpFarEnd::~TcpFarEnd() { HangUp(); }

bool TcpFarEnd::Accept(std::chrono::milliseconds timeout) {
    if (listener_ == kNone) return false;
    pollfd waiting{static_cast<decltype(pollfd::fd)>(listener_), POLLIN, 0};
    if (Poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return false;
    const auto connection = static_cast<Handle>(::accept(listener_, nullptr, nullptr));
    if (connection == kNone) return false;
    connections_.push_back(connection);
    return true;
}

void TcpFarEnd::Write(std::string_view bytes) {
    // A write before any connection was taken waits for one, up to Accept's default of five
    // seconds.
    if (connections_.empty() && !Accept()) throw std::runtime_error("no connection to write to");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::send(connections_.back(), bytes.data() + done,
                              static_cast<Length>(bytes.size() - done), kNoSignal);
        if (n < 0 && Interrupted()) continue;
        if (n <= 0) throw std::runtime_error("write to the connection failed");
        // A send may take part of the bytes, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(n);
    }
}

bool TcpFarEnd::AppendReadable(std::string& into, int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        using Fd = decltype(pollfd::fd);
        pollfd fds[] = {
            {static_cast<Fd>(connections_.empty() ? kNone : connections_.front()), POLLIN, 0},
            {static_cast<Fd>(listener_), POLLIN, 0}};
        // A closed listener or no connection yet: only the other is waited on.
        const unsigned first = connections_.empty() ? 1 : 0;
        // With both sockets open, first is 0 and count 2; with no connection yet, first is 1 and
        // count 1, the listener alone. After HangUp the count is 0 and the read returns false
        // without polling. The entry left out keeps the zero revents it was built with.
        const unsigned count = listener_ == kNone ? 1 - first : 2 - first;
        if (count == 0 || Poll(fds + first, count, MillisecondsLeft(deadline)) <= 0) return false;
        if (fds[1].revents != 0) Accept(std::chrono::milliseconds(0));
        // The listener alone had news: wait again, for what is left of the same deadline.
        if (fds[0].revents == 0) continue;
        char buffer[4096];
        const auto n = ::recv(connections_.front(), buffer, sizeof buffer, 0);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && Interrupted()) continue;
        // This connection has ended: the next one's bytes come after its own.
        CloseSocket(connections_.front());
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
    // The quiet time starts anew with each piece that arrives, and the limit is checked between
    // pieces.
    while (MillisecondsLeft(deadline) > 0 &&
           AppendReadable(text, static_cast<int>(quiet.count()))) {
    }
    return text;
}

void TcpFarEnd::HangUp() {
    for (const Handle connection : connections_) CloseSocket(connection);
    connections_.clear();
    if (listener_ != kNone) CloseSocket(listener_);
    // With the handle reset and the queue empty, the destructor may call this again after a test
    // did.
    listener_ = kNone;
}

}  // namespace kabinvox::testing
