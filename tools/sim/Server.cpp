#include "tools/sim/Server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <deque>
#include <string>
#include <system_error>
#include <vector>

#include "tools/sim/LineSplitter.h"

namespace kabinvox::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Past this much unsent output (a panel that does not read), answers are dropped, as a UART's
// would be.
constexpr std::size_t kMaxQueuedBytes = 64 * 1024;
constexpr std::size_t kReadSize = 512;

struct Outgoing {
    Clock::time_point due;
    std::string bytes;
};

int PollTimeout(Clock::time_point now, Clock::time_point until) {
    if (until == Clock::time_point::max()) return -1;
    if (until <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(ms, INT_MAX));
}

bool Retry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

void SetFlag(int fd, int flag) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | flag) != 0)
        throw std::system_error(errno, std::generic_category(), "fcntl");
}

}  // namespace

Server::Server(int fd, ServerOptions options)
    : fd_(fd), options_(std::move(options)), unit_(options_.unit), unitTime_(Clock::now()) {
    if (options_.replay) replay_.emplace(*options_.replay);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    for (const int end : pipeEnds) fcntl(end, F_SETFD, FD_CLOEXEC);
    try {
        SetFlag(wakeRead_, O_NONBLOCK);
    } catch (...) {
        close(wakeRead_);
        close(wakeWrite_);
        throw;
    }
}

Server::~Server() {
    Stop();
    close(wakeRead_);
    close(wakeWrite_);
}

void Server::Start() {
    assert(!thread_.joinable());
    SetFlag(fd_, O_NONBLOCK);
    {
        std::lock_guard lock(endMutex_);
        ending_.reset();
    }
    thread_ = std::thread([this] { Run(); });
}

void Server::Stop() {
    if (!thread_.joinable()) return;
    const char wake = 0;
    while (write(wakeWrite_, &wake, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    char drained = 0;
    while (read(wakeRead_, &drained, 1) > 0) {
    }
}

std::optional<Ending> Server::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(endMutex_);
    ended_.wait_for(lock, timeout, [this] { return ending_.has_value(); });
    return ending_;
}

void Server::Finish(Ending ending) {
    std::lock_guard lock(endMutex_);
    ending_ = ending;
    ended_.notify_all();
}

void Server::CatchUp() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - unitTime_);
    unitTime_ += elapsed;
    unit_.Advance(elapsed);
}

void Server::Run() {
    LineSplitter splitter;
    FaultInjector injector(options_.faults, options_.faultSeed);
    std::deque<Outgoing> out;
    std::size_t queued = 0;
    Clock::time_point lastDue{};
    const auto hangUpAt =
        options_.hangUpAfter ? Clock::now() + *options_.hangUpAfter : Clock::time_point::max();
    for (;;) {
        const auto now = Clock::now();
        if (now >= hangUpAt) return Finish(Ending::HungUp);

        bool blocked = false;
        while (!out.empty() && out.front().due <= now && !blocked) {
            std::string& bytes = out.front().bytes;
            const ssize_t n = write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (!Retry(errno)) return Finish(Ending::LineLost);
                blocked = errno != EINTR;
                continue;
            }
            const auto written = static_cast<std::size_t>(n);
            queued -= written;
            bytes.erase(0, written);
            if (bytes.empty()) out.pop_front();
        }

        auto wakeAt = hangUpAt;
        if (!out.empty() && !blocked) wakeAt = std::min(wakeAt, out.front().due);
        pollfd fds[2] = {
            {fd_, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
            {wakeRead_, POLLIN, 0},
        };
        if (poll(fds, 2, PollTimeout(now, wakeAt)) < 0) {
            if (errno == EINTR) continue;
            return Finish(Ending::LineLost);
        }
        if (fds[1].revents != 0) return Finish(Ending::Stopped);
        if ((fds[0].revents & POLLIN) == 0) {
            if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                return Finish(Ending::LineLost);
            continue;
        }

        char buffer[kReadSize];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && !Retry(errno))) return Finish(Ending::LineLost);
        if (n < 0) continue;
        const auto arrived = Clock::now();
        const auto lines = splitter.Feed({buffer, static_cast<std::size_t>(n)});
        std::vector<std::string> answers;
        {
            std::lock_guard lock(unitMutex_);
            CatchUp();
            for (const std::string& line : lines)
                answers.push_back(replay_ ? replay_->Answer(line) : unit_.Answer(line));
        }
        for (const std::string& answer : answers) {
            if (queued + answer.size() > kMaxQueuedBytes) continue;
            auto due = arrived;
            for (Piece& piece : injector.Shape(answer)) {
                due = std::max(due + piece.delay, lastDue);
                lastDue = due;
                queued += piece.bytes.size();
                out.push_back({due, std::move(piece.bytes)});
            }
        }
    }
}

}  // namespace kabinvox::sim
