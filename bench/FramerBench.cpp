// Framing throughput in read batches of the receive thread's size: on a stream of well-formed
// answers, and on random line noise.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ResponseFramer.h"
#include "ResponseText.h"

namespace {

using kabinvox::serial::kMaxBatch;
using kabinvox::serial::ReceiveResult;
using kabinvox::serial::ResponseFramer;

constexpr std::size_t kStreamSize = 64 * kMaxBatch;

std::string AnswerStream() {
    std::string stream;
    for (unsigned i = 0; stream.size() < kStreamSize; ++i) {
        stream += kabinvox::protocol::ResponseWire(
            {static_cast<kabinvox::protocol::ResponsePrefix>(i % 9),
             static_cast<std::uint16_t>(i & 0xFFFFU),
             static_cast<std::uint16_t>((i * 40503U) & 0xFFFFU)});
    }
    stream.resize(kStreamSize);
    return stream;
}

std::string NoiseStream() {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string stream(kStreamSize, '\0');
    for (char& c : stream) c = static_cast<char>(byte(random));
    return stream;
}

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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream.size()));
}

void BM_FrameAnswers(benchmark::State& state) { FeedInBatches(state, AnswerStream()); }
void BM_FrameNoise(benchmark::State& state) { FeedInBatches(state, NoiseStream()); }

BENCHMARK(BM_FrameAnswers);
BENCHMARK(BM_FrameNoise);

}  // namespace
