// Prints what the receive thread of a pseudo-terminal connection costs: its CPU in percent of
// one core and its wake-ups per second, on a quiet line, at the poll cycle's rate of answers,
// at the full rate of a 115200-baud line and after the far end hung up; and the time from
// Stop until the thread is joined, over many stops on a quiet line and mid-stream. The
// references are the line at the poll cycle's rate and a bare thread woken from a condition
// variable and joined.
//
// Usage: receive_thread_cpu [--short | seconds per case, default 10]

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "bench/Report.h"
#include "protocol/ResponseText.h"
#include "serial/ComPortUnit.h"
#include "serial/usart_RX.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Tasks.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kabinvox::bench::Format;
using kabinvox::bench::Median;
using kabinvox::bench::Ms;
using kabinvox::bench::Percentile;
using kabinvox::serial::ComPort;
using kabinvox::serial::TUSART;
using kabinvox::testing::PtyPair;
using kabinvox::testing::TaskUse;
using kabinvox::testing::UseOf;

// Past the thread's start and the hang-up, so that a case measures the steady state.
constexpr auto kSettle = 200ms;
constexpr auto kShortSettle = 20ms;
constexpr auto kGiveUp = 5s;

// What the unit sends: lines every period, or nothing when lines is 0.
struct Case {
    const char* name;
    int lines;
    std::chrono::milliseconds period;
    bool hangUp;
};

constexpr Case kQuiet{"quiet", 0, 0ms, false};
constexpr Case kPollTick{"19 answers every 300 ms (poll tick)", 19, 300ms, false};
constexpr Case kLineRate{"10 answers every 13 ms (115200 baud)", 10, 13ms, false};
constexpr Case kHungUp{"far end hung up", 0, 0ms, true};

struct Use {
    double cpuPercent = 0;
    long wakes = 0;  // times the thread went to sleep and was woken again
    double wakesPerSecond = 0;
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

void Open(ComPort& port, const PtyPair& pty) {
    if (!port.OpenPort(pty.SlavePath(), kabinvox::serial::kBaudRate))
        Fail("cannot open " + pty.SlavePath());
}

// The thread that start() starts, by its task id.
template <class Start>
long StartedTask(Start start) {
    const std::set<long> before = kabinvox::testing::Tasks();
    start();
    for (const long tid : kabinvox::testing::Tasks()) {
        if (!before.contains(tid)) return tid;
    }
    Fail("no new thread");
}

// Returns once the task sleeps, waiting for something to happen.
void WaitAsleep(long tid) {
    const auto deadline = Clock::now() + kGiveUp;
    while (!kabinvox::testing::Sleeping(tid)) {
        if (Clock::now() > deadline) Fail("a thread never went to sleep");
        std::this_thread::yield();
    }
}

std::string Lines(int count, int& serial) {
    std::string text;
    for (int i = 0; i < count; ++i, ++serial) {
        text += kabinvox::protocol::ResponseWire(
            {kabinvox::protocol::ResponsePrefix::Rs, static_cast<std::uint16_t>(serial & 0xFFFF),
             static_cast<std::uint16_t>((serial * 7) & 0xFFFF)});
    }
    return text;
}

// Writes the case's lines at the master in its rhythm until stopped.
class Writer {
  public:
    Writer(PtyPair& pty, const Case& c) {
        if (c.lines == 0) return;
        thread_ = std::thread([this, &pty, c] {
            auto next = Clock::now();
            while (writing_) {
                pty.Write(Lines(c.lines, sent_));
                next += c.period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~Writer() { Finish(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Stops writing; the count of lines written.
    int Finish() {
        writing_ = false;
        if (thread_.joinable()) thread_.join();
        return sent_;
    }

  private:
    std::atomic<bool> writing_{true};
    int sent_ = 0;
    std::thread thread_;
};

Use Run(const Case& c, std::chrono::milliseconds settle, std::chrono::milliseconds duration) {
    PtyPair pty;
    ComPort port;
    Open(port, pty);
    std::atomic<int> handOvers{0};
    std::optional<TUSART> rx;
    const long receiver = StartedTask([&] { rx.emplace(port, [&handOvers] { ++handOvers; }); });

    Writer writer(pty, c);
    if (c.hangUp) pty.CloseMaster();
    std::this_thread::sleep_for(settle);
    const TaskUse start = UseOf(receiver);
    const auto wallStart = Clock::now();
    std::this_thread::sleep_for(duration);
    const TaskUse end = UseOf(receiver);
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    const int sent = writer.Finish();

    const auto stopStart = Clock::now();
    rx->Stop();
    const double stopMs = Ms(Clock::now() - stopStart);
    int responses = 0;
    for (const auto& result : rx->TakeResults()) {
        responses += std::holds_alternative<kabinvox::protocol::ResponseLine>(result) ? 1 : 0;
    }
    const Use use{100.0 * std::chrono::duration<double>(end.cpu - start.cpu).count() / wall,
                  end.sleeps - start.sleeps, static_cast<double>(end.sleeps - start.sleeps) / wall};
    std::fprintf(stderr, "%-40s %8.3f %% %9.1f /s %9.3f ms %7d of %-7d %6d\n", c.name,
                 use.cpuPercent, use.wakesPerSecond, stopMs, responses, sent, handOvers.load());
    // A case's figure counts only when the thread received what it was sent.
    if (sent > 0 && responses == 0) Fail(Format("%s: none of %d lines received", c.name, sent));
    return use;
}

// Stop → joined of a new receive thread on a line of its own: once the thread sleeps in its
// wait on a quiet line, or mid-stream once it has handed over what it first read.
class StopLine {
  public:
    explicit StopLine(const Case& c) : case_(c), writer_(pty_, c) { Open(port_, pty_); }

    double Sample(int i) {
        std::mutex mutex;
        std::condition_variable handedOver;
        bool handed = false;
        std::optional<TUSART> rx;
        const long tid = StartedTask([&] {
            rx.emplace(port_, [&] {
                {
                    const std::lock_guard lock(mutex);
                    handed = true;
                }
                handedOver.notify_one();
            });
        });
        if (case_.lines > 0) {
            std::unique_lock lock(mutex);
            if (!handedOver.wait_for(lock, kGiveUp, [&] { return handed; }))
                Fail(Format("%s: stop %d: nothing handed over", case_.name, i));
        } else {
            WaitAsleep(tid);
        }
        const auto start = Clock::now();
        rx->Stop();
        return Ms(Clock::now() - start);
    }

  private:
    const Case& case_;
    PtyPair pty_;
    ComPort port_;
    Writer writer_;
};

// The reference: a bare thread asleep on a condition variable, notified and joined.
double BareJoin() {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread sleeper;
    WaitAsleep(StartedTask([&] {
        sleeper = std::thread([&] {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stop; });
        });
    }));
    const auto start = Clock::now();
    {
        const std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_one();
    sleeper.join();
    return Ms(Clock::now() - start);
}

std::string Summary(const std::vector<double>& samples) {
    return Format("median %.3f ms, p99 %.3f ms", Median(samples), Percentile(samples, 99));
}

std::string Figure(const Use& use) {
    return Format("%.1f wake-ups/s (%.3f %% of one core)", use.wakesPerSecond, use.cpuPercent);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = kabinvox::bench::ShortRun(argc, argv);
    const std::chrono::milliseconds duration =
        quick ? 100ms : std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10);
    const std::chrono::milliseconds settle = quick ? kShortSettle : kSettle;
    const int stops = quick ? 20 : 200;

    std::fprintf(stderr, "%-40s %10s %12s %12s %18s %6s\n", "connection", "CPU", "wake-ups", "Stop",
                 "responses", "hand-overs");
    const Use quiet = Run(kQuiet, settle, duration);
    const Use pollTick = Run(kPollTick, settle, duration);
    Run(kLineRate, settle, duration);
    const Use hungUp = Run(kHungUp, settle, duration);

    // Sampled in turn, so that whatever else the machine does hits all three alike.
    std::vector<double> quietStops, streamStops, bareJoins;
    {
        StopLine quietLine(kQuiet);
        StopLine streamLine(kLineRate);
        for (int i = 0; i < stops; ++i) {
            quietStops.push_back(quietLine.Sample(i));
            streamStops.push_back(streamLine.Sample(i));
            bareJoins.push_back(BareJoin());
        }
    }
    for (const auto& [name, samples] :
         {std::pair{"stop, quiet line", &quietStops}, std::pair{"stop, mid-stream", &streamStops},
          std::pair{"bare thread notified and joined", &bareJoins}}) {
        std::fprintf(stderr, "%-32s %s, max %.3f ms (%d)\n", name, Summary(*samples).c_str(),
                     Percentile(*samples, 100), stops);
    }

    const std::string seconds = Format("%.1f s", std::chrono::duration<double>(duration).count());
    const std::string busyReference =
        "answers at the poll cycle's rate (19 every 300 ms): " + Figure(pollTick);
    kabinvox::bench::PrintRow("Receive thread on a quiet open line, " + seconds, Figure(quiet),
                              busyReference, "0 wake-ups/s", quiet.wakes == 0);
    kabinvox::bench::PrintRow(
        "Receive thread after the far end hung up, until Disconnect, " + seconds, Figure(hungUp),
        busyReference, "0 wake-ups/s", hungUp.wakes == 0);
    const std::string joinReference =
        "a bare thread notified on a condition variable and "
        "joined: " +
        Summary(bareJoins);
    const std::string counted = Format(" (%d stops)", stops);
    kabinvox::bench::PrintRow("Stop → receive thread joined, on a quiet line" + counted,
                              Summary(quietStops), joinReference, "p99 < 1 ms",
                              Percentile(quietStops, 99) < 1.0);
    kabinvox::bench::PrintRow(
        "Stop → receive thread joined, mid-stream (10 answers every 13 ms)" + counted,
        Summary(streamStops), joinReference, "p99 < 1 ms", Percentile(streamStops, 99) < 1.0);
}
