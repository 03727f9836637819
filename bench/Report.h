#pragma once
// What the benchmarks print: rows of the summary table on stdout, everything else on stderr,
// and the order statistics the rows quote. Every benchmark program takes --short as its first
// argument for a run of a fraction of a second, which the test suite makes to see that the
// program works; its figures mean nothing then.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/ComPortUnit.h"

namespace kabinvox::bench {

// The line's most: its bit rate at ten bits a byte.
constexpr double kLineBytesPerSecond = serial::kBaudRate / 10.0;

// A steady-clock duration as the rows quote it.
inline double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

inline bool ShortRun(int argc, char** argv) {
    return argc > 1 && std::string_view(argv[1]) == "--short";
}

// One row of the markdown table that scripts/run-bench.sh gathers from stdout; a row without
// a goal has no verdict.
inline void PrintRow(const std::string& measure, const std::string& figure,
                     const std::string& reference, const std::string& goal,
                     std::optional<bool> met) {
    const char* verdict = !met ? "—" : *met ? "yes" : "**no**";
    std::printf("| %s | %s | %s | %s | %s |\n", measure.c_str(), figure.c_str(), reference.c_str(),
                goal.c_str(), verdict);
    std::fflush(stdout);
}

// The nearest-rank percentile, p in [0, 100] (0 gives the smallest); samples must not be empty.
inline double Percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

inline double Median(const std::vector<double>& samples) { return Percentile(samples, 50); }

template <class... Values>
std::string Format(const char* format, Values... values) {
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace kabinvox::bench
