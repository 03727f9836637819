// Framing throughput in read batches of the receive thread's size: on a stream of well-formed
// answers, and on random line noise. Prints a row for each, the median of five repetitions
// against the line's own maximum, with the console's table of every repetition on stderr.
//
// Usage: framer_bench [--short: three iterations, one repetition]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/Report.h"
#include "protocol/ResponseText.h"
#include "serial/ResponseFramer.h"

namespace {

using kabinvox::bench::Format;
using kabinvox::bench::kLineBytesPerSecond;
using kabinvox::bench::Median;
using kabinvox::bench::Percentile;
using kabinvox::serial::kMaxBatch;
using kabinvox::serial::ReceiveResult;
using kabinvox::serial::ResponseFramer;

// A whole number of full batches, so the shorter last batch that FeedInBatches allows for does not
// arise at this size.
constexpr std::size_t kStreamSize = 64 * kMaxBatch;
constexpr int kRepetitions = 5;

// Varies the answers without randomness: the prefix cycles through the values 0 to 8, the second
// field counts up and the third scatters. For i = 2 the third is 81006 mod 65536 = 15470.
std::string AnswerStream() {
    std::string stream;
    for (unsigned i = 0; stream.size() < kStreamSize; ++i) {
        stream += kabinvox::protocol::ResponseWire(
            {static_cast<kabinvox::protocol::ResponsePrefix>(i % 9),
             static_cast<std::uint16_t>(i & 0xFFFFU),
             static_cast<std::uint16_t>((i * 40503U) & 0xFFFFU)});
    }
    // The loop stops at or past the size, so this can cut the last answer short.
    stream.resize(kStreamSize);
    return stream;
}

std::string NoiseStream() {
    // The fixed seed keeps the noise the same from run to run, so that figures can be compared.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string stream(kStreamSize, '\0');
    for (char& c : stream) c = static_cast<char>(byte(random));
    return stream;
}

// One framer serves all passes, so an answer cut at the stream's end runs on into the start of the
// next pass. The result vector is reused too, which keeps its growth out of most of the timing.
void FeedInBatches(benchmark::State& state, const std::string& stream) {
    ResponseFramer framer;
    std::vector<ReceiveResult> out;
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += kMaxBatch) {
            out.clear();
            framer.FeedBatch(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()) + at,
                                       std::min(kMaxBatch, stream.size() - at)),
                             out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // From this total the library derives the bytes_per_second counter that Collector reads.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream.size()));
}

// The console's table on stderr; the throughput of every repetition kept by benchmark name.
class Collector : public benchmark::ConsoleReporter {
  public:
    Collector() : ConsoleReporter(OO_Tabular) {
        SetOutputStream(&std::cerr);
        SetErrorStream(&std::cerr);
    }

    // With repetitions the library also reports aggregates such as the mean; only the single
    // iteration runs are kept, or those would distort the median. The key is the bare function
    // name, since the full one gains suffixes for the minimum time and repetitions and would not
    // match the lookup in main.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                rate != run.counters.end())
                megabytesPerSecond[run.run_name.function_name].push_back(rate->second.value / 1e6);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, std::vector<double>> megabytesPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
    const bool quick = kabinvox::bench::ShortRun(argc, argv);
    // A count of one shows the library only the program's name, so it never parses this program's
    // own arguments.
    int noFlags = 1;
    benchmark::Initialize(&noFlags, argv);
    const std::string answers = AnswerStream();
    const std::string noise = NoiseStream();
    const struct {
        const char* name;
        const char* what;
        const std::string& stream;
    } cases[] = {{"BM_FrameAnswers", "well-formed answers", answers},
                 {"BM_FrameNoise", "random noise", noise}};
    for (const auto& c : cases) {
        auto* registered = benchmark::RegisterBenchmark(
            c.name,
            [&stream = c.stream](benchmark::State& state) { FeedInBatches(state, stream); });
        // The short run leaves one sample per case, so its median, minimum and maximum are equal.
        if (quick)
            registered->Iterations(3);
        else
            registered->MinTime(0.3)->Repetitions(kRepetitions);
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    for (const auto& c : cases) {
        // A case that reported no rate gets an empty entry here and ends the program with 1.
        const std::vector<double>& runs = collector.megabytesPerSecond[c.name];
        if (runs.empty()) {
            std::fprintf(stderr, "%s gave no throughput\n", c.name);
            return 1;
        }
        const double median = Median(runs);
        // At 11.52 KB/s for the line, the 200 MB/s goal is about 17361 times its maximum.
        kabinvox::bench::PrintRow(
            Format("Framer throughput on %s, median (min–max) of %zu", c.what, runs.size()),
            Format("%.0f MB/s (%.0f–%.0f)", median, Percentile(runs, 0), Percentile(runs, 100)),
            Format("the line's maximum: %.2f KB/s (%.0f× headroom)", kLineBytesPerSecond / 1e3,
                   median * 1e6 / kLineBytesPerSecond),
            "≥ 200 MB/s", median >= 200);
    }
}
