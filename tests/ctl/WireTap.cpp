/*
 * Relays bytes both ways between a pseudo-terminal and a socket pair whose other end a simulated
 * unit serves, and keeps a copy of what the terminal side wrote. The constructor starts one relay
 * thread; tests meet it at the mutex-guarded copy and at the wake pipe. A byte on that pipe ends
 * the thread, which has to be joined before the descriptors it polls are closed.
 */
#include "tests/ctl/WireTap.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kabinvox::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Writes all of it to a non-blocking descriptor, waiting for room; false when it is gone.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The result of the wait is not needed: the next write shows whether there is room or
            // the far end has gone.
            pollfd room{fd, POLLOUT, 0};
            poll(&room, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

WireTap::WireTap(sim::ServerOptions options, Spoil spoil) : spoil_(std::move(spoil)) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("socketpair");
    unitEnd_ = ends[0];
    tapEnd_ = ends[1];
    fcntl(tapEnd_, F_SETFL, fcntl(tapEnd_, F_GETFL) | O_NONBLOCK);
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    server_ = std::make_unique<sim::Server>(unitEnd_, std::move(options));
    server_->Start();
    // Started last, since the thread uses the descriptors and spoil_ at once.
    relay_ = std::thread([this] { Relay(); });
}

WireTap::~WireTap() {
    StopRelay();
    server_->Stop();
    for (const int fd : {unitEnd_, tapEnd_, wakeRead_, wakeWrite_}) close(fd);
}

void WireTap::StopRelay() {
    // After HangUp the thread is already joined, so the destructor's call ends here.
    if (!relay_.joinable()) return;
    const char wake = 0;
    while (write(wakeWrite_, &wake, 1) < 0 && errno == EINTR) {
    }
    relay_.join();
}

void WireTap::HangUp() {
    StopRelay();
    pty_.CloseMaster();
}

void WireTap::Relay() {
    for (;;) {
        pollfd fds[3] = {
            {pty_.MasterFd(), POLLIN, 0}, {tapEnd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the data, so bytes that arrive together with the wake are not relayed.
        if (fds[2].revents != 0) return;
        char buffer[4096];
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t n = read(pty_.MasterFd(), buffer, sizeof buffer);
            if (n > 0) {
                const std::string_view bytes(buffer, static_cast<std::size_t>(n));
                {
                    // Recorded before it is passed on, so a line is in the copy by the time the
                    // unit can answer it. The lock is released before WriteAll, which may wait.
                    const std::lock_guard lock(mutex_);
                    written_ += bytes;
                }
                WriteAll(tapEnd_, bytes);
            }
        }
        if ((fds[1].revents & POLLIN) != 0) {
            const ssize_t n = read(tapEnd_, buffer, sizeof buffer);
            if (n > 0) {
                std::string bytes(buffer, static_cast<std::size_t>(n));
                // One read may bring part of a line or several lines; the function gets the piece
                // as it comes.
                if (spoil_) spoil_(bytes);
                WriteAll(pty_.MasterFd(), bytes);
            }
        }
    }
}

std::vector<std::string> WireTap::Lines() {
    std::string text;
    {
        const std::lock_guard lock(mutex_);
        text = written_;
    }
    std::vector<std::string> lines;
    // Text after the last CR is left out: "rs 0004\rrs 00" gives the one line "rs 0004".
    for (std::size_t start = 0, end = 0; (end = text.find('\r', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::vector<std::string> WireTap::LinesEndingWith(const std::string& line,
                                                  std::chrono::milliseconds timeout) {
    return LinesEndingWith(std::vector<std::string>{line}, timeout);
}

std::vector<std::string> WireTap::LinesEndingWith(const std::vector<std::string>& tail,
                                                  std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const auto ended = [&tail](const std::vector<std::string>& lines) {
        // The size check keeps the iterator from going before the start of a shorter list.
        return lines.size() >= tail.size() &&
               std::equal(tail.begin(), tail.end(),
                          lines.end() - static_cast<std::ptrdiff_t>(tail.size()));
    };
    std::vector<std::string> lines = Lines();
    while (!ended(lines) && Clock::now() < deadline) {
        // With no descriptors this just sleeps 10 ms between looks.
        poll(nullptr, 0, 10);
        lines = Lines();
    }
    return lines;
}

}  // namespace kabinvox::testing
