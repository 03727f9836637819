#pragma once
// A peer far faster than the line: floods the master end of a pseudo-terminal from a thread of
// its own, reads what the panel sends meanwhile and notes when each poll came, and watches a
// process's resident memory. For the fault tests and the flood benchmark.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PtyPair.h"

namespace kabinvox::testing {

enum class FloodKind {
    MalformedLines,  // "rs>X" and a CR, again and again
    Answers,         // well-formed handset-presence answers, the two values in turn
    RandomBytes,     // noise, a well-formed line by chance now and then
};
const char* FloodName(FloodKind kind);

struct FloodSettings {
    FloodKind kind = FloodKind::MalformedLines;
    double bytesPerSecond = 20e6;
    // After this long `atEnd` runs on the flood's thread; the flood goes on until Stop().
    std::chrono::milliseconds length{3000};
    std::function<void()> atEnd;
    // The process whose resident memory is watched.
    pid_t watched = 0;  // 0: this one
};

// The widest gap between two times in order; zero for fewer than two.
std::chrono::milliseconds WorstGap(const std::vector<std::chrono::steady_clock::time_point>& times);

struct FloodReport {
    std::size_t bytes = 0;
    std::size_t bytesAtEnd = 0;
    std::vector<std::chrono::steady_clock::time_point> polls;  // each "rs 0000" as it arrived
    std::chrono::steady_clock::time_point ended;               // when `atEnd` ran
    long peakResidentKb = 0;
    std::string sentAfterEnd;  // what the panel wrote after `atEnd`
    // The longest time between two polls.
    std::chrono::milliseconds WorstPollGap() const;
};

class FastFlood {
  public:
    FastFlood(PtyPair& pty, FloodSettings settings);
    ~FastFlood() { Stop(); }
    FastFlood(const FastFlood&) = delete;
    FastFlood& operator=(const FastFlood&) = delete;
    bool Ended() const { return ended_; }
    // Ends the flood and returns what it saw; call once.
    FloodReport Stop();

  private:
    void Run();

    PtyPair& pty_;
    FloodSettings settings_;
    std::string pattern_;
    FloodReport report_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Resident memory of a process, now and at its peak so far, kB (pid 0: this one).
long ResidentKb(pid_t pid = 0);
long PeakResidentKb(pid_t pid = 0);

}  // namespace kabinvox::testing
