// Prints the CPU time that the receive thread takes on a pseudo-terminal connection, in percent
// of one core, and how long Stop takes: quiet, at the poll cycle's rate of answers, at the full
// rate of a 115200-baud line, and after the far end hung up.
//
// Usage: receive_thread_cpu [seconds per case, default 10]

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <variant>

#include "ComPortUnit.h"
#include "PtyPair.h"
#include "ResponseText.h"
#include "usart_RX.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kabinvox::serial::ComPort;
using kabinvox::serial::TUSART;

// What the unit sends: lines every period, or nothing when lines is 0.
struct Case {
    const char* name;
    int lines;
    std::chrono::milliseconds period;
    bool hangUp;
};

std::set<long> Tasks() {
    std::set<long> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        tasks.insert(std::stol(entry.path().filename().string()));
    }
    return tasks;
}

// The task's time on a CPU, from the scheduler's own count (nanoseconds).
std::chrono::nanoseconds TaskCpu(long tid) {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = 0;
    schedstat >> ns;
    return std::chrono::nanoseconds(ns);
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

void Run(const Case& c, std::chrono::seconds duration) {
    kabinvox::testing::PtyPair pty;
    ComPort port;
    if (!port.OpenPort(pty.SlavePath(), kabinvox::serial::kBaudRate)) {
        std::fprintf(stderr, "cannot open %s\n", pty.SlavePath().c_str());
        std::exit(1);
    }
    const std::set<long> before = Tasks();
    std::atomic<int> wakes{0};
    TUSART rx(port, [&wakes] { ++wakes; });
    long receiver = 0;
    for (const long tid : Tasks()) {
        if (!before.contains(tid)) receiver = tid;
    }

    std::atomic<bool> writing{c.lines > 0};
    int sent = 0;
    std::thread writer([&] {
        auto next = Clock::now();
        while (writing) {
            pty.Write(Lines(c.lines, sent));
            next += c.period;
            std::this_thread::sleep_until(next);
        }
    });
    if (c.hangUp) pty.CloseMaster();

    const auto cpuStart = TaskCpu(receiver);
    const auto wallStart = Clock::now();
    std::this_thread::sleep_for(duration);
    const auto cpu = TaskCpu(receiver) - cpuStart;
    const auto wall = Clock::now() - wallStart;
    writing = false;
    writer.join();

    const auto stopStart = Clock::now();
    rx.Stop();
    const auto stop = Clock::now() - stopStart;
    int responses = 0;
    for (const auto& result : rx.TakeResults()) {
        responses += std::holds_alternative<kabinvox::protocol::ResponseLine>(result) ? 1 : 0;
    }
    std::printf("%-40s %8.3f %% %9.1f ms %7d of %-7d %6d\n", c.name,
                100.0 * std::chrono::duration<double>(cpu).count() /
                    std::chrono::duration<double>(wall).count(),
                std::chrono::duration<double, std::milli>(stop).count(), responses, sent,
                wakes.load());
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds duration(argc > 1 ? std::atoi(argv[1]) : 10);
    std::printf("%-40s %10s %12s %18s %6s\n", "connection", "CPU", "Stop", "responses", "wakes");
    const Case cases[] = {
        {"quiet", 0, 0ms, false},
        {"19 answers every 300 ms (poll tick)", 19, 300ms, false},
        {"10 answers every 13 ms (115200 baud)", 10, 13ms, false},
        {"far end hung up", 0, 0ms, true},
    };
    for (const Case& c : cases) Run(c, duration);
}
