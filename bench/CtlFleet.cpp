// Prints how long kabinvox-ctl takes for `profile apply` and for `status` against 1, 8 and 32
// simulated units at once, each kabinvox-sim on its own pseudo-terminal and answering as late
// as a unit on a real 115200-baud line, all in the same run; beside the time for one unit, and
// the program's peak memory and threads for each number of units; and status once more beside
// busy loops on a few cores.
//
// Usage: ctl_fleet [--short | runs, default 7]

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/Report.h"
#include "bench/Spawn.h"

namespace {

using Clock = std::chrono::steady_clock;
using kabinvox::bench::Format;
using kabinvox::bench::Median;
using kabinvox::bench::Ms;
using kabinvox::bench::Percentile;
using kabinvox::bench::Spawn;

// A poll's twelve answers of 15 bytes each take this long on the wire at 115200 baud, ten bits
// a byte: each answer comes this late after its line.
constexpr int kLateMs = 16;
// Other work beside the program, a few of the machine's cores.
constexpr int kBusyLoops = 4;

// One simulated unit holding a conversation, so that its volumes show; its pseudo-terminal's
// path is the first line it prints.
struct SimUnit {
    pid_t pid = -1;
    std::string path;
};

SimUnit StartUnit() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    SimUnit unit;
    unit.pid = Spawn({KABINVOX_SIM_EXE, "--scenario", "talk", "--late", std::to_string(kLateMs)},
                     pipeEnds[1]);
    close(pipeEnds[1]);
    char c = 0;
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') unit.path += c;
    close(pipeEnds[0]);
    if (unit.path.empty()) {
        kill(unit.pid, SIGTERM);
        waitpid(unit.pid, nullptr, 0);
        throw std::runtime_error("kabinvox-sim printed no path");
    }
    return unit;
}

int ThreadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:")) return std::atoi(line.c_str() + 8);
    return 0;
}

struct Run {
    double ms = 0;
    double peakKiB = 0;
    int peakThreads = 0;
};

// kabinvox-ctl from start to exit, which the wait sees at once; its threads are looked at
// meanwhile by a thread of their own, so that the look does not delay the exit's. It must
// exit 0.
Run RunCtl(const std::vector<std::string>& argv) {
    Run run;
    const auto start = Clock::now();
    const pid_t child = Spawn(argv, -1);
    std::atomic<bool> ended{false};
    std::thread look([&] {
        while (!ended.load()) {
            run.peakThreads = std::max(run.peakThreads, ThreadsOf(child));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    int status = 0;
    rusage usage{};
    // Not reaped until the look has stopped: the child's number stays its own meanwhile.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    run.ms = Ms(Clock::now() - start);
    ended.store(true);
    look.join();
    wait4(child, &status, 0, &usage);
    run.peakKiB = static_cast<double>(usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("kabinvox-ctl failed: " + argv.back());
    return run;
}

// Processes that keep a core each busy until they are dropped, as other work on the machine
// does.
class BusyLoops {
  public:
    explicit BusyLoops(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child < 0) throw std::runtime_error("fork");
            if (child == 0) {
                volatile unsigned spin = 0;
                for (;;) spin = spin + 1;
            }
            children_.push_back(child);
        }
    }
    ~BusyLoops() {
        for (const pid_t child : children_) kill(child, SIGKILL);
        for (const pid_t child : children_) waitpid(child, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

  private:
    std::vector<pid_t> children_;
};

struct Figures {
    std::vector<double> ms;
    double peakKiB = 0;
    int peakThreads = 0;
};

void Measure(int runs) {
    const bool quick = runs < 3;
    const std::vector<std::size_t> counts =
        quick ? std::vector<std::size_t>{1, 2} : std::vector<std::size_t>{1, 8, 32};
    const auto folder =
        std::filesystem::temp_directory_path() / ("kabinvox-ctl-fleet-" + std::to_string(getpid()));
    std::vector<SimUnit> units;
    // However the measuring ends, a failed run's exception too, no unit or file stays behind.
    struct Cleanup {
        const std::vector<SimUnit>& units;
        const std::filesystem::path& folder;
        ~Cleanup() {
            for (const SimUnit& unit : units) kill(unit.pid, SIGTERM);
            for (const SimUnit& unit : units) waitpid(unit.pid, nullptr, 0);
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } const cleanup{units, folder};
    for (std::size_t i = 0; i < counts.back(); ++i) units.push_back(StartUnit());
    std::filesystem::create_directories(folder);
    // Two profiles in turn, so that each apply changes every unit's settings.
    const std::string profiles[] = {(folder / "a.ini").string(), (folder / "b.ini").string()};
    std::ofstream(profiles[0])
        << "[Profile]\nFormatVersion=1\nHandsets=DRIVER\nDriverSpeakerDb=-30\n"
           "DriverHandsetDb=-5\nPassengerSpeakerDb=-25\nMaxTalkMinutes=3\n";
    std::ofstream(profiles[1])
        << "[Profile]\nFormatVersion=1\nHandsets=BOTH\nDriverSpeakerDb=-20\n"
           "DriverHandsetDb=-10\nPassengerSpeakerDb=-20\nMaxTalkMinutes=10\n";

    const auto command = [&](std::size_t count, const std::vector<std::string>& words) {
        std::vector<std::string> argv = {KABINVOX_CTL_EXE};
        for (std::size_t i = 0; i < count; ++i) argv.insert(argv.end(), {"-p", units[i].path});
        argv.insert(argv.end(), words.begin(), words.end());
        return argv;
    };
    for (const char* name : {"profile apply", "status"}) {
        const bool apply = std::string_view(name) == "profile apply";
        std::vector<Figures> figures;
        int turn = 0;
        for (const std::size_t count : counts) {
            Figures f;
            // One run first, not counted, so that the program and its libraries are in the cache.
            for (int i = -1; i < runs; ++i) {
                const std::vector<std::string> words =
                    apply ? std::vector<std::string>{"profile", "apply", profiles[turn++ % 2]}
                          : std::vector<std::string>{"status"};
                const Run run = RunCtl(command(count, words));
                if (i < 0) continue;
                f.ms.push_back(run.ms);
                f.peakKiB = std::max(f.peakKiB, run.peakKiB);
                f.peakThreads = std::max(f.peakThreads, run.peakThreads);
                std::fprintf(stderr, "%s, %zu units, run %d: %.1f ms, %.0f KiB, %d threads\n", name,
                             count, i + 1, run.ms, run.peakKiB, run.peakThreads);
            }
            figures.push_back(std::move(f));
        }
        const Figures& one = figures.front();
        const Figures& most = figures.back();
        const std::size_t mostUnits = counts.back();
        std::string spread;
        for (std::size_t i = 0; i < counts.size(); ++i)
            spread += Format("%s%zu: %.0f ms (%.0f–%.0f)", i == 0 ? "" : "; ", counts[i],
                             Median(figures[i].ms), Percentile(figures[i].ms, 0),
                             Percentile(figures[i].ms, 100));
        const double ratio = Median(most.ms) / Median(one.ms);
        kabinvox::bench::PrintRow(
            Format("kabinvox-ctl %s against %zu simulated units at once (answers %d ms late), "
                   "start → exit, median (min–max) of %d",
                   name, mostUnits, kLateMs, runs),
            Format("%.0f ms, %.2f × one unit's", Median(most.ms), ratio), "units: " + spread,
            "≤ 1.5 × one unit's time", ratio <= 1.5);
        std::string memory;
        for (std::size_t i = 0; i < counts.size(); ++i)
            memory += Format("%s%zu: %.1f MiB, %d threads", i == 0 ? "" : "; ", counts[i],
                             figures[i].peakKiB / 1024, figures[i].peakThreads);
        // Linear at most: what each unit beyond the first costs at the most units is no more
        // than at the middle count (memory within a slack of the page sizes it moves by).
        const std::size_t middle = counts.size() / 2;
        const auto perUnit = [&](std::size_t i, double value, double first) {
            return (value - first) / static_cast<double>(std::max<std::size_t>(counts[i] - 1, 1));
        };
        const double memoryFew = perUnit(middle, figures[middle].peakKiB, one.peakKiB);
        const double memoryMany = perUnit(counts.size() - 1, most.peakKiB, one.peakKiB);
        const double threadsFew = perUnit(middle, figures[middle].peakThreads, one.peakThreads);
        const double threadsMany = perUnit(counts.size() - 1, most.peakThreads, one.peakThreads);
        const bool linear =
            threadsMany <= threadsFew + 0.5 && memoryMany <= std::max(2 * memoryFew, 512.0);
        kabinvox::bench::PrintRow(
            Format("kabinvox-ctl %s: peak memory and threads by units at once", name),
            Format("%.0f KiB and %.1f threads a unit beyond the first", memoryMany, threadsMany),
            memory, "at most linear: a unit's threads and memory not growing with units", linear);
    }

    // status once more beside busy loops on a few cores, one unit and the most in turn, so that
    // both see the same load.
    {
        const int loops = quick ? 1 : kBusyLoops;
        const BusyLoops busy(loops);
        std::vector<double> oneMs;
        std::vector<double> mostMs;
        for (int i = -1; i < runs; ++i) {
            const Run one = RunCtl(command(1, {"status"}));
            const Run most = RunCtl(command(counts.back(), {"status"}));
            if (i < 0) continue;
            oneMs.push_back(one.ms);
            mostMs.push_back(most.ms);
            std::fprintf(stderr,
                         "status beside %d busy loops, run %d: 1 unit %.1f ms, %zu units %.1f ms\n",
                         loops, i + 1, one.ms, counts.back(), most.ms);
        }
        const double ratio = Median(mostMs) / Median(oneMs);
        kabinvox::bench::PrintRow(
            Format("kabinvox-ctl status against %zu simulated units at once beside %d busy loops "
                   "(a core each), start → exit, median (min–max) of %d",
                   counts.back(), loops, runs),
            Format("%.0f ms (%.0f–%.0f), %.2f × one unit's", Median(mostMs), Percentile(mostMs, 0),
                   Percentile(mostMs, 100), ratio),
            Format("one unit beside the same loops: %.0f ms (%.0f–%.0f)", Median(oneMs),
                   Percentile(oneMs, 0), Percentile(oneMs, 100)),
            "≤ 1.5 × one unit's time", ratio <= 1.5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Measure(kabinvox::bench::ShortRun(argc, argv) ? 1 : argc > 1 ? std::atoi(argv[1]) : 7);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ctl_fleet: %s\n", error.what());
        return 1;
    }
    return 0;
}
