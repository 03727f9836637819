/*
 * Pushes a repeating block of bytes into the master end of a pseudo-terminal at a capped rate,
 * while the same background thread reads what comes back and stamps each poll it finds. The
 * constructor builds the block and starts the thread; Stop() raises a flag, joins the thread and
 * only then copies the report, which is why the report needs no lock. The memory samples come from
 * the status text under /proc.
 */
#include "tests/support/FastFlood.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace kabinvox::testing {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kPoll = "rs 0000\r";
constexpr std::size_t kPatternBytes = 1 << 20;
constexpr std::size_t kWriteChunk = 64 * 1024;
constexpr auto kResidentEvery = 20ms;

// The line kinds are filled with whole lines, so wrapping from the end to the start splits none:
// 209716 copies of the five-byte line make 1048580 bytes, just past kPatternBytes and within the
// 64 spare bytes.
std::string PatternOf(FloodKind kind) {
    std::string pattern;
    pattern.reserve(kPatternBytes + 64);
    switch (kind) {
        case FloodKind::MalformedLines:
            while (pattern.size() < kPatternBytes) pattern += "rs>X\r";
            break;
        case FloodKind::Answers:
            while (pattern.size() < kPatternBytes) pattern += "rs> 005E: 0003\rrs> 005E: 0001\r";
            break;
        case FloodKind::RandomBytes: {
            // The fixed seed gives the same noise in every run.
            std::mt19937 random(20);
            while (pattern.size() < kPatternBytes)
                pattern.push_back(static_cast<char>(random() & 0xFFU));
            break;
        }
    }
    return pattern;
}

}  // namespace

const char* FloodName(FloodKind kind) {
    switch (kind) {
        case FloodKind::MalformedLines:
            return "malformed lines";
        case FloodKind::Answers:
            return "well-formed answers";
        case FloodKind::RandomBytes:
            return "random bytes";
    }
    return "?";
}

namespace {
// Lets stol skip the padding after the key and stop at the unit, so "VmRSS:   1234 kB" gives 1234.
// A status that cannot be opened, or one without the key, gives 0.
long StatusKb(pid_t pid, std::string_view key) {
    std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                  : "/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::stol(line.substr(key.size()));
    return 0;
}
}  // namespace

long ResidentKb(pid_t pid) { return StatusKb(pid, "VmRSS:"); }
long PeakResidentKb(pid_t pid) { return StatusKb(pid, "VmHWM:"); }

// Times of 0, 20 and 75 ms give 55 ms; the cast drops any fraction of a millisecond.
std::chrono::milliseconds WorstGap(const std::vector<Clock::time_point>& times) {
    auto worst = Clock::duration::zero();
    for (std::size_t i = 1; i < times.size(); ++i) worst = std::max(worst, times[i] - times[i - 1]);
    return std::chrono::duration_cast<std::chrono::milliseconds>(worst);
}

std::chrono::milliseconds FloodReport::WorstPollGap() const { return WorstGap(polls); }

// The thread is the last member declared, so the others are ready before Run() uses them.
FastFlood::FastFlood(PtyPair& pty, FloodSettings settings)
    : pty_(pty),
      settings_(std::move(settings)),
      pattern_(PatternOf(settings_.kind)),
      start_(Clock::now()),
      thread_([this] { Run(); }) {}

FloodReport FastFlood::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return report_;
}

void FastFlood::Run() {
    const int fd = pty_.MasterFd();
    std::size_t offset = 0;
    std::string heard;  // the panel's lines, up to the last poll seen
    auto nextResident = start_;
    while (!stop_) {
        const auto now = Clock::now();
        if (!ended_ && now - start_ >= settings_.length) {
            report_.ended = now;
            report_.bytesAtEnd = report_.bytes;
            // Must not call Stop(), which would join this thread to itself. ended_ is set after
            // the return, so Ended() also means the callback is done.
            if (settings_.atEnd) settings_.atEnd();
            ended_ = true;
        }
        if (now >= nextResident) {
            report_.peakResidentKb =
                std::max(report_.peakResidentKb, ResidentKb(settings_.watched));
            nextResident = now + kResidentEvery;
        }
        // Held to the rate: never more than the time so far allows.
        const double allowed =
            settings_.bytesPerSecond * std::chrono::duration<double>(now - start_).count();
        const bool mayWrite = static_cast<double>(report_.bytes) < allowed;
        pollfd p{fd, static_cast<short>(POLLIN | (mayWrite ? POLLOUT : 0)), 0};
        // With the allowance used up, the shorter wait soon checks whether time has raised it. An
        // interrupted poll leaves revents at 0, so the pass goes on without reading or writing.
        if (poll(&p, 1, mayWrite ? 5 : 1) < 0 && errno != EINTR) break;
        if ((p.revents & POLLIN) != 0) {
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                const std::string_view got(buffer, static_cast<std::size_t>(n));
                if (ended_) report_.sentAfterEnd += got;
                heard += got;
                for (std::size_t at = heard.find(kPoll); at != std::string::npos;
                     at = heard.find(kPoll)) {
                    report_.polls.push_back(Clock::now());
                    heard.erase(0, at + kPoll.size());
                }
                // The last eight bytes are enough to complete a poll split between two reads.
                if (heard.size() > 4096) heard.erase(0, heard.size() - kPoll.size());
            }
        }
        if (mayWrite && (p.revents & POLLOUT) != 0) {
            // At least 1 here: with 100.5 bytes allowed and 100 written, 101 - 100 leaves one.
            const auto due = static_cast<std::size_t>(allowed) + 1 - report_.bytes;
            const std::size_t chunk = std::min({kWriteChunk, due, pattern_.size() - offset});
            const ssize_t n = write(fd, pattern_.data() + offset, chunk);
            if (n > 0) {
                report_.bytes += static_cast<std::size_t>(n);
                offset = (offset + static_cast<std::size_t>(n)) % pattern_.size();
            }
        }
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // Nobody holds the slave end any more (the panel ended): wait for the stop.
            std::this_thread::sleep_for(1ms);
        }
    }
}

}  // namespace kabinvox::testing
