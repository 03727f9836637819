// Prints how long `kabinvox-ctl status` takes from its start to its exit against the simulated
// unit on a pseudo-terminal, beside what bounds it: one poll's lines and their answers over the
// same kind of line in this process, a process that does nothing (/bin/true), and the 300 ms
// poll interval it must not wait for. Also the program's size on disk.
//
// Usage: ctl_status [--short | runs, default 21]

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Report.h"
#include "bench/Spawn.h"
#include "protocol/Sequences.h"
#include "serial/ComPortUnit.h"
#include "serial/ResponseFramer.h"
#include "tests/support/PtyPair.h"
#include "tests/support/StillUnit.h"
#include "tools/sim/Server.h"

namespace {

using Clock = std::chrono::steady_clock;
using kabinvox::bench::Format;
using kabinvox::bench::Median;
using kabinvox::bench::Ms;
using kabinvox::bench::Percentile;
namespace p = kabinvox::protocol;

// Start to exit of one program with its output thrown away; it must exit with 0.
double RunOnce(const std::vector<std::string>& argv) {
    const auto start = Clock::now();
    const pid_t child = kabinvox::bench::Spawn(argv);
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed");
    return Ms(end - start);
}

// The connect query and one poll with its refresh, written at once, until every answer came.
double PollOnce(const std::string& port) {
    kabinvox::serial::ComPort link;
    const auto start = Clock::now();
    if (!link.OpenPort(port, kabinvox::serial::kBaudRate)) throw std::runtime_error("no port");
    p::Lines lines = p::ConnectLines();
    for (std::string& line : p::PollLines(false, true)) lines.push_back(std::move(line));
    std::string bytes;
    for (const std::string& line : lines) bytes += line + '\r';
    link.WritePort(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    kabinvox::serial::ResponseFramer framer;
    std::vector<kabinvox::serial::ReceiveResult> results;
    std::size_t answers = 0;
    std::array<std::uint8_t, kabinvox::serial::kMaxBatch> buffer;
    while (answers < lines.size()) {
        if (link.WaitInput(std::chrono::seconds(2)) != kabinvox::serial::InputState::Readable)
            throw std::runtime_error("the unit did not answer");
        const long n = link.ReadAvailable(buffer.data(), buffer.size());
        if (n < 0) throw std::runtime_error("the line hung up");
        results.clear();
        framer.FeedBatch(std::span(buffer.data(), static_cast<std::size_t>(n)), results);
        for (const auto& result : results)
            if (std::holds_alternative<p::ResponseLine>(result)) ++answers;
    }
    return Ms(Clock::now() - start);
}

std::string Spread(const std::vector<double>& samples) {
    return Format("%.1f ms (%.1f–%.1f)", Median(samples), Percentile(samples, 0),
                  Percentile(samples, 100));
}

void Run(int runs) {
    kabinvox::testing::PtyPair pty;
    kabinvox::sim::Server unit(pty.FarEnd(), kabinvox::testing::StillUnit());
    unit.Start();

    const std::vector<std::string> status = {KABINVOX_CTL_EXE, "--port", pty.SlavePath(), "status"};
    // One of each first, not counted, so that each finds its libraries in the cache.
    RunOnce(status);
    RunOnce({"/bin/true"});
    PollOnce(pty.SlavePath());
    std::vector<double> ctl, idle, poll;
    for (int i = 0; i < runs; ++i) {
        ctl.push_back(RunOnce(status));
        idle.push_back(RunOnce({"/bin/true"}));
        poll.push_back(PollOnce(pty.SlavePath()));
        std::fprintf(stderr, "run %d: status %.2f ms, /bin/true %.2f ms, one poll %.2f ms\n", i + 1,
                     ctl.back(), idle.back(), poll.back());
    }
    unit.Stop();

    kabinvox::bench::PrintRow(
        Format("kabinvox-ctl status against the simulated unit: process start → exit, median "
               "(min–max) of %d",
               runs),
        Spread(ctl),
        "one poll's 12 lines and answers in process: " + Spread(poll) +
            "; /bin/true start → exit: " + Spread(idle) + "; the poll interval: 300 ms",
        "< 300 ms (bounded by the answers, not the timer)", Median(ctl) < 300);
    const auto size = [](const char* path) {
        return static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    };
    kabinvox::bench::PrintRow("Size of kabinvox-ctl on disk (this build, not stripped)",
                              Format("%.0f KiB", size(KABINVOX_CTL_EXE)),
                              Format("kabinvox-sim: %.0f KiB", size(KABINVOX_SIM_EXE)), "—",
                              std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Run(kabinvox::bench::ShortRun(argc, argv) ? 3 : argc > 1 ? std::atoi(argv[1]) : 21);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ctl_status: %s\n", error.what());
        return 1;
    }
    return 0;
}
