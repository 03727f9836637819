// Prints how the panel holds up against a peer far faster than the line (a pseudo-terminal, or a
// unit behind a USB virtual COM port that ignores the baud rate): for each kind of flood at up to
// 20 MB/s, the peak resident memory, the widest gap between two polls and the time from SIGTERM
// to the exit, with the settings written; and the panel's CPU at the line's own maximum rate of
// malformed lines, beside a terminal program's (picocom, when installed) on the same stream. The
// real executable runs as a child process, from a copy in a temporary
// folder, since it reads and writes its settings beside itself; the flood with the debug view on
// runs the panel in this process, as nothing outside the window ticks the debug box, and ends it
// the way a SIGTERM reaches its event loop, through a notifier on a pipe.
//
// Usage: flood_bench [--short | seconds per flood, default 30] [seconds at the line's rate,
// default 10]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/BenchPanel.h"
#include "bench/Report.h"
#include "protocol/Sequences.h"
#include "tests/support/FastFlood.h"
#include "tests/support/PanelProcess.h"
#include "tests/support/PtyPair.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kabinvox::bench::Format;
using kabinvox::bench::kLineBytesPerSecond;
using kabinvox::bench::Ms;
using kabinvox::protocol::kPollInterval;
using kabinvox::testing::FastFlood;
using kabinvox::testing::FloodKind;
using kabinvox::testing::FloodName;
using kabinvox::testing::FloodReport;
using kabinvox::testing::PanelProcess;
using kabinvox::testing::PtyPair;
namespace fs = std::filesystem;

constexpr double kFloodRate = 20e6;
constexpr auto kSettle = 1s;
constexpr auto kShortSettle = 200ms;
constexpr auto kShortLength = 300ms;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The UI thread's CPU time so far: the main thread's id is the process's.
long long MainThreadCpuNs(pid_t pid) {
    long long ns = 0;
    std::ifstream(Format("/proc/%d/task/%d/schedstat", pid, pid)) >> ns;
    return ns;
}

long long ProcessCpuNs(pid_t pid) {
    long long total = 0;
    for (const auto& task : fs::directory_iterator(Format("/proc/%d/task", pid))) {
        long long ns = 0;
        std::ifstream(task.path() / "schedstat") >> ns;
        total += ns;
    }
    return total;
}

std::string Verdicts(bool memory, bool poll, bool exit) {
    return Format("memory %s, poll %s, exit %s", memory ? "yes" : "**no**", poll ? "yes" : "**no**",
                  exit ? "yes" : "**no**");
}

// One flood's row: the rate the panel took, its peak memory, the widest poll gap, the time from
// the end (SIGTERM or the notifier) to the exit with the settings written.
void PrintFloodRow(const std::string& what, const char* ending, std::chrono::milliseconds length,
                   const FloodReport& report, long peakKb, std::optional<double> exitMs,
                   bool settingsWritten) {
    const double rate =
        static_cast<double>(report.bytesAtEnd) / std::chrono::duration<double>(length).count();
    const double gapMs = static_cast<double>(report.WorstPollGap().count());
    const double lateMs = gapMs - Ms(kPollInterval);
    const bool memoryMet = peakKb < 100 * 1024;
    const bool pollMet = report.polls.size() > 1 && lateMs <= 600;
    const bool exitMet = exitMs && *exitMs <= 1000 && settingsWritten;
    kabinvox::bench::PrintRow(
        Format("Flood of %s, %.1f s at up to 20 MB/s: peak memory; widest poll gap; %s → exit",
               what.c_str(), std::chrono::duration<double>(length).count(), ending),
        Format("%.1f MB; %.0f ms (%.0f ms late, %zu polls); %s%s",
               static_cast<double>(peakKb) / 1024.0, gapMs, std::max(lateMs, 0.0),
               report.polls.size(), exitMs ? Format("%.0f ms", *exitMs).c_str() : "no exit",
               settingsWritten ? ", settings written" : ", **settings not written**"),
        Format("the panel took %.1f MB/s, %.0f× the line's 11.52 KB/s", rate / 1e6,
               rate / kLineBytesPerSecond),
        "< 100 MB; ≤ 600 ms late; ≤ 1 s, settings written", memoryMet && pollMet && exitMet);
    if (!(memoryMet && pollMet && exitMet))
        std::fprintf(stderr, "%s: %s\n", what.c_str(),
                     Verdicts(memoryMet, pollMet, exitMet).c_str());
}

void FloodTheExecutable(FloodKind kind, std::chrono::milliseconds length) {
    PanelProcess panel(KABINVOX_EXE);
    long peakKb = 0;
    const pid_t pid = panel.pid;
    FastFlood flood(panel.pty, {kind, kFloodRate, length,
                                [&peakKb, pid] {
                                    peakKb = kabinvox::testing::PeakResidentKb(pid);
                                    kill(pid, SIGTERM);
                                },
                                pid});
    while (!flood.Ended()) std::this_thread::sleep_for(10ms);
    bool exitedNormally = false;
    const std::optional<Clock::time_point> exited = panel.WaitEnd(30s, &exitedNormally);
    const FloodReport report = flood.Stop();
    std::optional<double> exitMs;
    if (exited && exitedNormally) exitMs = Ms(*exited - report.ended);
    PrintFloodRow(FloodName(kind), "SIGTERM", length, report, peakKb, exitMs,
                  panel.SettingsText().find("Left=") != std::string::npos);
}

// The debug view on: the panel in this process, its window shown.
void FloodWithTheDebugView(std::chrono::milliseconds length) {
    PtyPair pty;
    std::optional<double> exitMs;
    bool settingsWritten = false;
    FloodReport report;
    {
        QTemporaryDir folder;
        const std::string settings = folder.filePath("kabinvox.ini").toStdString();
        std::ofstream(settings) << "[Connection]\nPortName=" << pty.SlavePath() << "\n";
        kabinvox::bench::PrintedMessageBoxes messages;
        kabinvox::app::PanelApp panel(settings, messages);
        panel.FormCreate();
        if (!panel.ReceiverRunning()) throw std::runtime_error("the panel did not connect");
        panel.Window().show();
        panel.Window().CheckBox5->click();
        int ask[2];
        if (pipe2(ask, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe");
        QSocketNotifier notifier(ask[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [] { QCoreApplication::exit(0); });
        FastFlood flood(pty, {FloodKind::RandomBytes, kFloodRate, length,
                              [&ask] { [[maybe_unused]] const auto n = write(ask[1], "x", 1); }});
        QApplication::exec();
        panel.FormDestroy();
        const auto done = Clock::now();
        report = flood.Stop();
        exitMs = Ms(done - report.ended);
        settingsWritten = ReadText(settings).find("Left=") != std::string::npos;
        close(ask[0]);
        close(ask[1]);
    }
    PrintFloodRow("random bytes with the debug view on", "close through the signal notifier",
                  length, report, kabinvox::testing::PeakResidentKb(), exitMs, settingsWritten);
}

// Malformed lines at the line's own rate into a program's port, for `length` after `settle`; the
// share of one core that the process took meanwhile, and the main thread's.
struct LineRateFigures {
    double process = 0;
    double mainThread = 0;
    FloodReport report;
};

LineRateFigures LineRateCpu(PtyPair& pty, pid_t pid, std::chrono::milliseconds settle,
                            std::chrono::milliseconds length) {
    struct Sample {
        Clock::time_point at;
        long long main = 0;
        long long process = 0;
    };
    Sample first;
    Sample last;
    FastFlood flood(pty, {FloodKind::MalformedLines, kLineBytesPerSecond, settle + length,
                          [&last, pid] {
                              last = {Clock::now(), MainThreadCpuNs(pid), ProcessCpuNs(pid)};
                          },
                          pid});
    std::this_thread::sleep_for(settle);
    first = {Clock::now(), MainThreadCpuNs(pid), ProcessCpuNs(pid)};
    while (!flood.Ended()) std::this_thread::sleep_for(10ms);
    LineRateFigures figures;
    figures.report = flood.Stop();
    const double wallNs = std::chrono::duration<double, std::nano>(last.at - first.at).count();
    figures.mainThread = 100.0 * static_cast<double>(last.main - first.main) / wallNs;
    figures.process = 100.0 * static_cast<double>(last.process - first.process) / wallNs;
    return figures;
}

// picocom on a pseudo-terminal of its own as a technician would run it, its console another
// pseudo-terminal whose output a thread here reads and drops; nothing when it cannot start.
std::optional<double> PeerCpu(std::chrono::milliseconds settle, std::chrono::milliseconds length) {
    PtyPair line;
    PtyPair console;
    const std::string linePath = line.SlavePath();
    const std::string consolePath = console.SlavePath();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        setsid();
        const int tty = open(consolePath.c_str(), O_RDWR);
        if (tty < 0) _exit(127);
        for (int fd : {0, 1, 2}) dup2(tty, fd);
        execlp("picocom", "picocom", "--quiet", "--baud", "115200", "--noreset", "--nolock",
               linePath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::atomic<bool> stop = false;
    std::thread drain([&stop, fd = console.MasterFd()] {
        char buffer[4096];
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && read(fd, buffer, sizeof buffer) <= 0)
                std::this_thread::sleep_for(10ms);
        }
    });
    // The settle time covers its start too.
    const double process = LineRateCpu(line, pid, settle, length).process;
    std::optional<double> share;
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        share = process;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    stop = true;
    drain.join();
    return share;
}

void LineRate(std::chrono::milliseconds settle, std::chrono::milliseconds length) {
    LineRateFigures panel;
    {
        PanelProcess process(KABINVOX_EXE);
        panel = LineRateCpu(process.pty, process.pid, settle, length);
    }
    const std::optional<double> peer = PeerCpu(settle, length);
    kabinvox::bench::PrintRow(
        Format("CPU of the panel process, malformed lines at the line's maximum (%.2f KB/s), "
               "%.1f s",
               static_cast<double>(panel.report.bytesAtEnd) /
                   std::chrono::duration<double>(settle + length).count() / 1e3,
               std::chrono::duration<double>(length).count()),
        Format("%.2f %% of one core (UI thread %.2f %%); %zu polls, widest gap %lld ms",
               panel.process, panel.mainThread, panel.report.polls.size(),
               static_cast<long long>(panel.report.WorstPollGap().count())),
        peer ? Format("picocom, a terminal program, on the same stream: %.2f %%", *peer)
             : std::string("picocom, a terminal program: not installed"),
        "< 4 %", panel.process < 4.0);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = kabinvox::bench::ShortRun(argc, argv);
    const std::chrono::milliseconds length =
        quick ? kShortLength : std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 30);
    const std::chrono::milliseconds lineRateLength =
        quick ? kShortLength : std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 10);
    QApplication application(argc, argv);
    try {
        for (FloodKind kind :
             {FloodKind::MalformedLines, FloodKind::Answers, FloodKind::RandomBytes})
            FloodTheExecutable(kind, length);
        LineRate(quick ? kShortSettle : kSettle, lineRateLength);
        // Last, since this process's own peak memory is its figure.
        FloodWithTheDebugView(length);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flood_bench: %s\n", e.what());
        return 1;
    }
}
