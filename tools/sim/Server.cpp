/*
 * Runs the serving loop on its own thread: due output is written, the loop waits for the line, and
 * the lines read are answered by the replay or the unit. Answers pass through the FaultInjector
 * into a queue of timed pieces that only Run touches. unitMutex_ covers the answering, so WithUnit
 * can be called from other threads meanwhile. Run leaves through Finish, which records the ending
 * for WaitForEnd.
 */
#include "tools/sim/Server.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <string>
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

}  // namespace

// unit_ is built from options_, which works because options_ is declared before it in the class.
Server::Server(LineHandle line, ServerOptions options)
    : line_(line), options_(std::move(options)), unit_(options_.unit), unitTime_(Clock::now()) {
    if (options_.replay) replay_.emplace(options_.replay);
}

Server::~Server() { Stop(); }

void Server::Start() {
    assert(!thread_.joinable());
    {
        std::lock_guard lock(endMutex_);
        // Clears the ending of an earlier run, which WaitForEnd would otherwise return at once.
        ending_.reset();
    }
    thread_ = std::thread([this] { Run(); });
}

void Server::Stop() {
    // A thread whose Run has returned by itself is still joinable, so Stop is needed after that as
    // well.
    if (!thread_.joinable()) return;
    line_.Wake();
    thread_.join();
    line_.Rearm();
}

std::optional<Ending> Server::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(endMutex_);
    ended_.wait_for(lock, timeout, [this] { return ending_.has_value(); });
    return ending_;
}

std::vector<std::string> Server::ReceivedLines() {
    std::lock_guard lock(unitMutex_);
    return received_;
}

void Server::Finish(Ending ending) {
    std::lock_guard lock(endMutex_);
    ending_ = ending;
    ended_.notify_all();
}

// The caller holds unitMutex_. Time moves on by whole milliseconds only: of 12.7 ms, 12 are
// counted and 0.7 stay for the next call, so frequent calls lose nothing.
void Server::CatchUp() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - unitTime_);
    unitTime_ += elapsed;
    if (!options_.holdClock) unit_.Advance(elapsed);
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
            const long n = line_.Write(bytes.data(), bytes.size());
            if (n < 0) return Finish(Ending::LineLost);
            blocked = n == 0;
            const auto written = static_cast<std::size_t>(n);
            queued -= written;
            // After a partial write the rest stays at the front, to go out before any later piece.
            bytes.erase(0, written);
            if (bytes.empty()) out.pop_front();
        }

        auto wakeAt = hangUpAt;
        // While blocked, the front piece is already due; using its time as the deadline would make
        // the loop spin instead of waiting for room.
        if (!out.empty() && !blocked) wakeAt = std::min(wakeAt, out.front().due);
        switch (line_.Wait(blocked, wakeAt)) {
            case LineEvent::Woken:
                return Finish(Ending::Stopped);
            case LineEvent::Lost:
                return Finish(Ending::LineLost);
            case LineEvent::Room:
            case LineEvent::Deadline:
                continue;
            case LineEvent::Input:
                break;
        }

        char buffer[kReadSize];
        const long n = line_.Read(buffer, sizeof buffer);
        if (n < 0) return Finish(Ending::LineLost);
        if (n == 0) continue;
        const auto arrived = Clock::now();
        const auto lines = splitter.Feed({buffer, static_cast<std::size_t>(n)});
        std::vector<std::string> answers;
        {
            std::lock_guard lock(unitMutex_);
            CatchUp();
            for (const std::string& line : lines) {
                answers.push_back(replay_ ? replay_->Answer(line) : unit_.Answer(line));
                if (options_.keepLines) received_.push_back(line);
            }
        }
        for (const std::string& answer : answers) {
            // An answer is dropped whole, never cut: with 65000 bytes queued, one of 536 still
            // fits and one of 537 does not.
            if (queued + answer.size() > kMaxQueuedBytes) continue;
            auto due = arrived;
            for (Piece& piece : injector.Shape(answer)) {
                // Delays add up from piece to piece, and no piece is due before the one queued
                // ahead of it. If the last is due at 150 ms, an answer at 120 ms without delay
                // also waits until 150. The queue thus stays in order of time, and the loop need
                // only look at its front.
                due = std::max(due + piece.delay, lastDue);
                lastDue = due;
                queued += piece.bytes.size();
                out.push_back({due, std::move(piece.bytes)});
            }
        }
    }
}

}  // namespace kabinvox::sim
