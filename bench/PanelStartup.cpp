// Prints the start-up times and the peak memory of the real panel executable, started as a child
// process on Qt's offscreen platform: from its start to its connect query "rs 0004" (the window
// built, about to be shown) and to its first poll "rs 0000", both seen at the far end of a
// pseudo-terminal; and its peak resident memory after it has run against a busy unit. The
// reference is qt_hello, an empty Qt Widgets window, timed the same way from its stdout.
//
// The panel runs from a copy in a temporary folder, since it reads and writes its settings
// beside its executable. It is ended with SIGTERM, on which it closes as its close button
// does: every run must end in a clean exit with the settings written.
//
// Usage: panel_startup [--short | start-ups of each program, default 7] [seconds busy,
// default 10]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BusyUnit.h"
#include "bench/Report.h"
#include "protocol/Sequences.h"
#include "tests/support/PtyPair.h"
#include "unit/Settings.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kabinvox::bench::Format;
using kabinvox::bench::Median;
using kabinvox::bench::Ms;
using kabinvox::bench::Percentile;
using kabinvox::protocol::kPollInterval;
namespace fs = std::filesystem;

constexpr auto kGiveUp = 10s;

// Gives up, with what the child wrote on its stderr; unwinding ends the children and removes
// the temporary folder.
[[noreturn]] void Fail(const std::string& why, const fs::path& log) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    throw std::runtime_error(why +
                             (text.str().empty() ? "" : "\nthe child's stderr:\n" + text.str()));
}

// A folder of our own under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "kabinvox-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~TempFolder() { fs::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

double KibToMb(double kib) { return kib * 1024.0 / 1e6; }

// A program started with its stdout on a given descriptor and its stderr in a log; killed when
// it is still running as this goes.
class Child {
  public:
    Child(const fs::path& program, int out, fs::path log) : log_(std::move(log)) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        start_ = Clock::now();
        const int error = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) Fail("cannot start " + path + ": " + std::strerror(error), log_);
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    Clock::time_point Start() const { return start_; }
    const fs::path& Log() const { return log_; }

    // Sends the signal unless it is 0, waits for the end, which must be a clean exit, and
    // returns the peak resident memory in MB.
    double End(int signal) {
        if (signal != 0) kill(pid_, signal);
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) != pid_) Fail("lost a child", log_);
        pid_ = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Fail(Format("a child ended with status %d", status), log_);
        return KibToMb(static_cast<double>(usage.ru_maxrss));
    }

  private:
    fs::path log_;
    pid_t pid_ = 0;
    Clock::time_point start_;
};

// Reads the descriptor until every marker has arrived; the time each one first showed, or
// nothing when the time is up first.
std::optional<std::vector<Clock::time_point>> WaitForMarkers(
    int fd, const std::vector<std::string>& markers) {
    std::vector<Clock::time_point> seen(markers.size());
    std::vector<bool> found(markers.size(), false);
    std::string text;
    const auto deadline = Clock::now() + kGiveUp;
    std::size_t left = markers.size();
    while (left > 0) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (wait.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        const auto now = Clock::now();
        if (n <= 0) return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < markers.size(); ++i) {
            if (!found[i] && text.find(markers[i]) != std::string::npos) {
                found[i] = true;
                seen[i] = now;
                --left;
            }
        }
    }
    return seen;
}

// The child's peak resident memory so far, in MB, while it runs.
double VmHwmMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string key; status >> key;) {
        if (key == "VmHWM:") {
            double kib = 0;
            status >> kib;
            return KibToMb(kib);
        }
    }
    return 0;
}

struct StartUp {
    double firstMs = 0;   // the panel's connect query, qt_hello's "about to show"
    double secondMs = 0;  // the panel's first poll, qt_hello's "shown"
    double peakMb = 0;    // the panel's peak at its first poll, qt_hello's at its end
};

fs::path SettingsFile(const TempFolder& folder) { return folder.Path() / "kabinvox.ini"; }

// The panel's copy and its settings, naming the pseudo-terminal's slave as its port and no
// more, so that EndPanel can see them written.
fs::path PreparePanel(const TempFolder& folder, const kabinvox::testing::PtyPair& pty) {
    const fs::path copy = folder.Path() / "kabinvox";
    if (!fs::exists(copy)) fs::copy_file(KABINVOX_EXE, copy);
    std::ofstream(SettingsFile(folder)) << "[Connection]\nPortName=" << pty.SlavePath() << "\n";
    return copy;
}

// Ends the panel as a logout does; its peak resident memory in MB.
double EndPanel(Child& panel, const TempFolder& folder) {
    const double peak = panel.End(SIGTERM);
    const kabinvox::unit::Settings written = kabinvox::unit::LoadSettings(SettingsFile(folder));
    if (!written.left || !written.top || written.baudRate.empty())
        Fail("the panel did not write its settings at SIGTERM", panel.Log());
    return peak;
}

StartUp StartPanel(const TempFolder& folder) {
    kabinvox::testing::PtyPair pty;
    Child panel(PreparePanel(folder, pty), STDERR_FILENO, folder.Path() / "panel.log");
    const auto seen = WaitForMarkers(pty.MasterFd(), {"rs 0004\r", "rs 0000\r"});
    if (!seen) Fail("the panel did not connect and poll", panel.Log());
    const StartUp result{Ms((*seen)[0] - panel.Start()), Ms((*seen)[1] - panel.Start()),
                         VmHwmMb(panel.Pid())};
    EndPanel(panel, folder);
    return result;
}

StartUp StartHello(const TempFolder& folder) {
    const fs::path log = folder.Path() / "qt_hello.log";
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) Fail("no pipe", log);
    Child hello(QT_HELLO_EXE, out[1], log);
    close(out[1]);
    const auto seen = WaitForMarkers(out[0], {"about to show\n", "shown\n"});
    close(out[0]);
    if (!seen) Fail("qt_hello did not show its window", log);
    const double peak = hello.End(0);
    return {Ms((*seen)[0] - hello.Start()), Ms((*seen)[1] - hello.Start()), peak};
}

struct Busy {
    double maxRssMb = 0;
    double hwmMb = 0;
    std::size_t answered = 0;
};

Busy RunBusy(const TempFolder& folder, std::chrono::seconds duration) {
    kabinvox::testing::PtyPair pty;
    kabinvox::sim::Server unit(pty.FarEnd(), kabinvox::bench::BusyUnitOptions());
    unit.Start();
    kabinvox::bench::SetUpCall(unit);
    Child panel(PreparePanel(folder, pty), STDERR_FILENO, folder.Path() / "panel-busy.log");
    for (std::uint16_t second = 1; second <= duration.count(); ++second) {
        std::this_thread::sleep_for(1s);
        kabinvox::bench::CountTalkTime(unit, second);
    }
    Busy busy;
    busy.hwmMb = VmHwmMb(panel.Pid());
    busy.maxRssMb = EndPanel(panel, folder);
    busy.answered = unit.ReceivedLines().size();
    // Every poll cycle sends five reads, one cycle each 300 ms after the first; answers to less
    // than half the cycles mean the panel was not polling.
    const std::size_t cycles = static_cast<std::size_t>(duration / kPollInterval);
    if (busy.answered < 5 * std::max<std::size_t>(cycles / 2, 1))
        Fail("the panel hardly polled the busy unit", panel.Log());
    return busy;
}

std::string Spread(const std::vector<double>& samples, const char* unit) {
    return Format("%.1f %s (%.1f–%.1f)", Median(samples), unit, Percentile(samples, 0),
                  Percentile(samples, 100));
}

void Run(int runs, std::chrono::seconds duration, bool warmUp) {
    const TempFolder folder;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Keeps the operator's own settings out of reach, whatever the panel decides to use.
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);

    // One start of each first, not counted, so that both find their libraries in the cache.
    if (warmUp) {
        StartHello(folder);
        StartPanel(folder);
    }
    std::vector<double> panelQuery, panelPoll, gaps, panelHwm, helloAbout, helloShown, helloPeaks;
    for (int i = 0; i < runs; ++i) {
        const StartUp hello = StartHello(folder);
        helloAbout.push_back(hello.firstMs);
        helloShown.push_back(hello.secondMs);
        helloPeaks.push_back(hello.peakMb);
        const StartUp panel = StartPanel(folder);
        panelQuery.push_back(panel.firstMs);
        panelPoll.push_back(panel.secondMs);
        gaps.push_back(panel.secondMs - panel.firstMs);
        panelHwm.push_back(panel.peakMb);
        std::fprintf(stderr,
                     "start %d: panel %.1f ms to rs 0004, %.1f ms to rs 0000; qt_hello %.1f ms "
                     "to about to show, %.1f ms to shown\n",
                     i + 1, panel.firstMs, panel.secondMs, hello.firstMs, hello.secondMs);
    }
    std::fprintf(stderr, "panel: connect query → first poll %s (the poll interval is 300 ms)\n",
                 Spread(gaps, "ms").c_str());

    const Busy busy = RunBusy(folder, duration);
    std::fprintf(stderr, "busy run: %zu lines answered in %lld s; peak %.1f MB (VmHWM %.1f MB)\n",
                 busy.answered, static_cast<long long>(duration.count()), busy.maxRssMb,
                 busy.hwmMb);

    const std::string counted = Format(", median (min–max) of %d", runs);
    kabinvox::bench::PrintRow(
        "Start-up: process start → connect query \"rs 0004\" (window built, about to be "
        "shown)" +
            counted,
        Spread(panelQuery, "ms"),
        "qt_hello: start → about to show " + Spread(helloAbout, "ms") + "; → shown and painted " +
            Spread(helloShown, "ms"),
        "< 300 ms to the window", Median(panelQuery) < 300);
    kabinvox::bench::PrintRow(
        "Start-up: process start → first poll \"rs 0000\"" + counted, Spread(panelPoll, "ms"),
        Format("connect query + 300 ms poll interval: %.1f ms", Median(panelQuery) + 300),
        "— (the first poll comes 300 ms after connect)", std::nullopt);
    kabinvox::bench::PrintRow(
        Format("Peak memory (max RSS) of the panel after %lld s against a busy unit",
               static_cast<long long>(duration.count())),
        Format("%.1f MB (at the first poll: %.1f MB)", busy.maxRssMb, Median(panelHwm)),
        Format("qt_hello's peak: %.1f MB", Median(helloPeaks)), "< 80 MB", busy.maxRssMb < 80);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (kabinvox::bench::ShortRun(argc, argv))
            Run(1, 1s, false);
        else
            Run(argc > 1 ? std::atoi(argv[1]) : 7,
                std::chrono::seconds(argc > 2 ? std::atoi(argv[2]) : 10), true);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
