// Prints the CPU time of the whole panel process, in percent of one core, with its window open
// and the real poll running: connected to a quiet unit (nobody answers), connected to a busy one
// (every poll line answered), and, for reference, with no connection at all. The unit plays in a
// child process, so that its own CPU is not counted. On stderr the share and the wake-ups of
// each thread.
//
// Usage: panel_cpu [--short | seconds per case, default 10]

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/BenchPanel.h"
#include "bench/BusyUnit.h"
#include "bench/Report.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Tasks.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kabinvox::bench::CpuSeconds;
using kabinvox::bench::Format;
using kabinvox::bench::RunEventLoop;
using kabinvox::testing::PtyPair;
using kabinvox::testing::TaskUse;

// Past the connect's one-off work, so that a case measures the steady state.
constexpr auto kSettle = 500ms;
constexpr auto kShortSettle = 50ms;

// Plays the unit until the parent closes its end of the pipe: a call on the busy pair, every
// line answered; on the quiet pair what comes is read and dropped.
void PlayUnit(PtyPair& quiet, PtyPair& busy, int parentPipe) {
    kabinvox::sim::Server unit(busy.FarEnd(), kabinvox::bench::BusyUnitOptions());
    unit.Start();
    kabinvox::bench::SetUpCall(unit);
    std::size_t dropped = 0;
    std::uint16_t talkTime = 0;
    auto nextSecond = Clock::now() + 1s;
    for (;;) {
        pollfd fds[] = {{quiet.MasterFd(), POLLIN, 0}, {parentPipe, POLLIN, 0}};
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextSecond - Clock::now());
        poll(fds, 2, static_cast<int>(std::max<long>(wait.count(), 0)));
        if (fds[1].revents != 0) break;
        if ((fds[0].revents & POLLIN) != 0) {
            char buffer[512];
            const ssize_t n = read(quiet.MasterFd(), buffer, sizeof buffer);
            if (n > 0) dropped += static_cast<std::size_t>(n);
        }
        if (Clock::now() >= nextSecond) {
            kabinvox::bench::CountTalkTime(unit, ++talkTime);
            nextSecond += 1s;
        }
    }
    std::fprintf(stderr,
                 "unit: %zu lines answered on the busy line, %zu bytes dropped on the quiet\n",
                 unit.ReceivedLines().size(), dropped);
}

// What each of the process's threads has used so far, by task id.
std::map<long, TaskUse> Threads() {
    std::map<long, TaskUse> threads;
    for (const long tid : kabinvox::testing::Tasks()) threads[tid] = kabinvox::testing::UseOf(tid);
    return threads;
}

struct PanelUse {
    double percent = 0;  // the process's CPU, of one core
    double uiWakesPerSecond = 0;
    double receiverWakesPerSecond = 0;
};

// What the process used over the case; on stderr the shares of the threads that ran, a thread
// the idle panel did not have being the receive thread.
PanelUse Measure(const char* name, std::chrono::milliseconds settle,
                 std::chrono::milliseconds duration, const std::map<long, TaskUse>& idleThreads) {
    RunEventLoop(settle);
    const auto threadsBefore = Threads();
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = Clock::now();
    RunEventLoop(duration);
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    PanelUse use{100.0 * cpu / wall};
    const auto threadsAfter = Threads();
    auto threadsCpu = std::chrono::nanoseconds::zero();
    for (const auto& [tid, after] : threadsAfter) {
        const auto before = threadsBefore.find(tid);
        if (before != threadsBefore.end()) threadsCpu += after.cpu - before->second.cpu;
    }
    // getrusage splits the scheduler's exact time by tick samples and keeps it monotonic, so over
    // a short case it can trail the threads' own count by a tick or so.
    std::fprintf(stderr,
                 "%-12s %7.3f %% of one core (getrusage: %.1f ms CPU in %.2f s; the threads' "
                 "schedstat: %.3f %%)\n",
                 name, use.percent, cpu * 1e3, wall,
                 100.0 * std::chrono::duration<double>(threadsCpu).count() / wall);
    for (const auto& [tid, after] : threadsAfter) {
        const auto before = threadsBefore.find(tid);
        if (before == threadsBefore.end()) continue;
        const double wakes = static_cast<double>(after.sleeps - before->second.sleeps) / wall;
        const bool ui = tid == getpid();
        const bool receiver = !idleThreads.contains(tid);
        if (ui) use.uiWakesPerSecond = wakes;
        if (receiver) use.receiverWakesPerSecond = wakes;
        if (wakes == 0) continue;
        const char* role = ui ? "UI thread" : receiver ? "receive thread" : "Qt's own thread";
        std::fprintf(
            stderr, "    %-16s %7.3f %%, %6.1f wake-ups/s\n", role,
            100.0 * std::chrono::duration<double>(after.cpu - before->second.cpu).count() / wall,
            wakes);
    }
    return use;
}

void Connect(kabinvox::bench::BenchPanel& bench, const std::string& port) {
    bench.Window().cbPortName->setCurrentText(QString::fromStdString(port));
    bench.App().btpOnClick();
    if (!bench.App().ReceiverRunning()) {
        std::fprintf(stderr, "the panel did not connect to %s\n", port.c_str());
        std::exit(1);
    }
}

// A case's figure counts only when the connection lasted it out.
void ExpectConnected(kabinvox::bench::BenchPanel& bench, const char* name) {
    if (!bench.App().ReceiverRunning() || bench.messages.count != 0 ||
        bench.Window().StatusBar1->SimpleText() != kabinvox::ui::kTextConnected) {
        std::fprintf(stderr, "the %s connection did not last\n", name);
        std::exit(1);
    }
}

std::string Share(const PanelUse& connected, const PanelUse& idle) {
    return Format(
        "%.3f %% of one core (the connection's share %.3f %%); wake-ups/s: receive thread %.1f, "
        "UI thread %.1f",
        connected.percent, connected.percent - idle.percent, connected.receiverWakesPerSecond,
        connected.uiWakesPerSecond);
}

// The unit counts the talk time up once a second, so a window still at zero never applied an
// answer. A short case can end before the first answered poll: it runs on until one, bounded.
bool ShowsTheTalkTime(kabinvox::bench::BenchPanel& bench) {
    const auto deadline = Clock::now() + 5s;
    while (bench.Window().Label27->text() == QStringLiteral("0:00") && Clock::now() < deadline)
        RunEventLoop(50ms);
    std::fprintf(stderr, "talk time on the window at the end of the busy case: %s\n",
                 qPrintable(bench.Window().Label27->text()));
    return bench.Window().Label27->text() != QStringLiteral("0:00");
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = kabinvox::bench::ShortRun(argc, argv);
    const std::chrono::milliseconds duration =
        quick ? 100ms : std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10);
    const std::chrono::milliseconds settle = quick ? kShortSettle : kSettle;
    PtyPair quiet;
    PtyPair busy;
    int toUnit[2];
    if (pipe(toUnit) != 0) return 1;
    // Before Qt starts any thread, so that the child may start its own.
    const pid_t unit = fork();
    if (unit < 0) return 1;
    if (unit == 0) {
        close(toUnit[1]);
        PlayUnit(quiet, busy, toUnit[0]);
        _exit(0);
    }
    close(toUnit[0]);

    PanelUse idle;
    PanelUse quietUse;
    PanelUse busyUse;
    bool answered = false;
    {
        QApplication application(argc, argv);
        kabinvox::bench::BenchPanel bench(quiet.SlavePath());
        bench.App().btpOffClick();
        const auto idleThreads = Threads();
        idle = Measure("idle panel", settle, duration, idleThreads);

        Connect(bench, quiet.SlavePath());
        quietUse = Measure("quiet unit", settle, duration, idleThreads);
        ExpectConnected(bench, "quiet");
        bench.App().btpOffClick();

        Connect(bench, busy.SlavePath());
        busyUse = Measure("busy unit", settle, duration, idleThreads);
        ExpectConnected(bench, "busy");
        answered = ShowsTheTalkTime(bench);
    }
    close(toUnit[1]);
    int status = 0;
    waitpid(unit, &status, 0);
    if (!answered) return 1;

    const std::string reference =
        Format("idle panel (window open, no connection): %.3f %%; UI thread %.1f wake-ups/s",
               idle.percent, idle.uiWakesPerSecond);
    const std::string length = Format("%.1f s", std::chrono::duration<double>(duration).count());
    kabinvox::bench::PrintRow(
        "CPU of the panel process, polling a quiet unit (nobody answers), " + length,
        Share(quietUse, idle), reference, "< 0.1 %", quietUse.percent < 0.1);
    kabinvox::bench::PrintRow(
        "CPU of the panel process, polling a busy unit (every line answered), " + length,
        Share(busyUse, idle), reference, "< 1 %", busyUse.percent < 1.0);
}
