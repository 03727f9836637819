// Prints a poll's round trip and the CPU of the whole panel process on the same busy unit over
// its pseudo-terminal, and through Debian's ser2net on loopback over tcp:// and rfc2217://,
// in the same run: the network ports' cost beside the serial line's. The unit plays in a child
// process and ser2net in its own, so that neither's CPU is counted.
//
// Usage: network_bench [--short | seconds per case, default 10]

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPanel.h"
#include "bench/BusyUnit.h"
#include "bench/Report.h"
#include "serial/Port.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Ser2net.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kabinvox::bench::CpuSeconds;
using kabinvox::bench::Format;
using kabinvox::bench::RunEventLoop;

constexpr auto kSettle = 500ms;

// Plays the unit in a call until the parent closes its end of the pipe.
void PlayUnit(kabinvox::testing::PtyPair& line, int parentPipe) {
    kabinvox::sim::Server unit(line.FarEnd(), kabinvox::bench::BusyUnitOptions());
    unit.Start();
    kabinvox::bench::SetUpCall(unit);
    std::uint16_t talkTime = 0;
    for (;;) {
        pollfd parent{parentPipe, POLLIN, 0};
        if (poll(&parent, 1, 1000) != 0) break;
        kabinvox::bench::CountTalkTime(unit, ++talkTime);
    }
}

struct Kind {
    const char* name;
    std::string port;
};

// Milliseconds from each poll query's write until its whole answer was read.
std::vector<double> RoundTrips(const std::string& name, int count) {
    const std::unique_ptr<kabinvox::serial::Port> port = kabinvox::serial::MakePort(name);
    // ser2net turns a connection away while it still closes the line for the one before.
    bool open = false;
    for (int attempt = 0;
         attempt < 50 && !(open = port->OpenPort(name, kabinvox::serial::kBaudRate)); ++attempt)
        std::this_thread::sleep_for(100ms);
    if (!open) {
        std::fprintf(stderr, "cannot open %s: %s\n", name.c_str(),
                     port->Failure().systemText.c_str());
        std::exit(1);
    }
    static constexpr std::uint8_t kQuery[] = {'r', 's', ' ', '0', '0', '0', '0', '\r'};
    std::vector<double> trips;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (!port->WritePort(kQuery, sizeof kQuery)) break;
        std::string answer;
        while (!answer.ends_with('\r') && Clock::now() - start < 2s) {
            if (port->WaitInput(100ms) != kabinvox::serial::InputState::Readable) continue;
            std::uint8_t buffer[64];
            const long got = port->ReadAvailable(buffer, sizeof buffer);
            if (got < 0) break;
            answer.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
        }
        if (!answer.ends_with('\r')) break;
        trips.push_back(kabinvox::bench::Ms(Clock::now() - start));
    }
    port->Close();
    if (trips.size() != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "the poll's answers through %s stopped\n", name.c_str());
        std::exit(1);
    }
    return trips;
}

// The process's CPU over the case, in percent of one core, once the connect's work is past.
double PanelPercent(kabinvox::bench::BenchPanel& bench, const Kind& kind,
                    std::chrono::milliseconds duration) {
    bench.Window().cbPortName->setCurrentText(QString::fromStdString(kind.port));
    // ser2net turns a connection away while it still closes the line for the one before.
    for (int attempt = 0; attempt < 50 && !bench.App().ReceiverRunning(); ++attempt) {
        bench.messages.count = 0;
        bench.App().btpOnClick();
        if (!bench.App().ReceiverRunning()) RunEventLoop(100ms);
    }
    RunEventLoop(kSettle);
    const double before = CpuSeconds();
    const auto wallBefore = Clock::now();
    RunEventLoop(duration);
    const double cpu = CpuSeconds() - before;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    if (!bench.App().ReceiverRunning() || bench.messages.count != 0 ||
        !bench.Window().StatusBar1->SimpleText().startsWith(kabinvox::ui::kTextConnected)) {
        std::fprintf(stderr, "the connection through %s did not last\n", kind.name);
        std::exit(1);
    }
    bench.App().btpOffClick();
    return 100.0 * cpu / wall;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = kabinvox::bench::ShortRun(argc, argv);
    const std::chrono::milliseconds duration =
        quick ? 100ms : std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10);
    const int trips = quick ? 20 : 2000;
    kabinvox::testing::PtyPair line;
    int toUnit[2];
    if (pipe2(toUnit, O_CLOEXEC) != 0) return 1;  // ser2net keeps no end of it
    // Before Qt starts any thread, so that the child may start its own.
    const pid_t unit = fork();
    if (unit < 0) return 1;
    if (unit == 0) {
        close(toUnit[1]);
        PlayUnit(line, toUnit[0]);
        _exit(0);
    }
    close(toUnit[0]);

    std::vector<double> median;
    std::vector<double> p99;
    std::vector<double> percent;
    std::vector<Kind> kinds;
    {
        kabinvox::testing::Ser2net server(line.SlavePath());
        kinds = {{"the pseudo-terminal", line.SlavePath()},
                 {"tcp:// through ser2net", server.TcpName()},
                 {"rfc2217:// through ser2net", server.Rfc2217Name()}};
        for (const Kind& kind : kinds) {
            const std::vector<double> samples = RoundTrips(kind.port, trips);
            median.push_back(kabinvox::bench::Median(samples));
            p99.push_back(kabinvox::bench::Percentile(samples, 99));
        }
        QApplication application(argc, argv);
        kabinvox::bench::BenchPanel bench(line.SlavePath());
        bench.App().btpOffClick();
        for (const Kind& kind : kinds) percent.push_back(PanelPercent(bench, kind, duration));
    }
    close(toUnit[1]);
    int status = 0;
    waitpid(unit, &status, 0);

    const std::string length = Format("%.1f s", std::chrono::duration<double>(duration).count());
    for (std::size_t i = 1; i < kinds.size(); ++i) {
        kabinvox::bench::PrintRow(
            Format("A poll query's round trip over %s on loopback, %d queries", kinds[i].name,
                   trips),
            Format("median %.3f ms, p99 %.3f ms", median[i], p99[i]),
            Format("the pseudo-terminal: median %.3f ms, p99 %.3f ms", median[0], p99[0]), "—",
            std::nullopt);
    }
    for (std::size_t i = 1; i < kinds.size(); ++i) {
        kabinvox::bench::PrintRow("CPU of the panel process, polling a busy unit over " +
                                      std::string(kinds[i].name) + ", " + length,
                                  Format("%.3f %% of one core", percent[i]),
                                  Format("the pseudo-terminal: %.3f %%", percent[0]), "< 1 %",
                                  percent[i] < 1.0);
    }
}
