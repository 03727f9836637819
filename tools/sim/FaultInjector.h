#pragma once
// Spoils what the simulated unit writes back, the way a bad line or a careless firmware would,
// so that the panel's receiver can be watched coping.

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kabinvox::sim {

// Which faults to inject; the Server's options, set from the command line.
struct Faults {
    bool split = false;                 // each answer in writes of 1 to 4 bytes, kSplitGap apart
    bool noise = false;                 // random bytes before some answers
    bool lowercase = false;             // the hexadecimal digits of every answer in lower case
    bool malformed = false;             // a broken layout in some answers
    bool lostCr = false;                // no CR after some answers
    bool silent = false;                // no answers at all; commands still take effect
    std::chrono::milliseconds late{0};  // each answer held back this long
    friend bool operator==(const Faults&, const Faults&) = default;
};

// One write of the spoilt output, sent `delay` after the one before it (the first: after the
// command line arrived).
struct Piece {
    std::chrono::milliseconds delay{0};
    std::string bytes;
    friend bool operator==(const Piece&, const Piece&) = default;
};

constexpr auto kSplitGap = std::chrono::milliseconds(1);
// Of every kOneIn answers, about one gets noise, a broken layout or a lost CR.
constexpr unsigned kOneIn = 4;

// Turns each answer into the writes that carry it; owned by the Server's thread. Its own
// seeded engine draws every fault, so a seed repeats a run's faults.
class FaultInjector {
  public:
    FaultInjector(Faults faults, std::uint32_t seed);

    // The writes that carry one answer line (with its CR); none when silent.
    std::vector<Piece> Shape(std::string_view answer);

  private:
    bool OneIn(unsigned n);
    unsigned Below(unsigned n);
    std::string Noise();
    void BreakLayout(std::string& line);

    Faults faults_;
    std::mt19937 random_;
};

}  // namespace kabinvox::sim
