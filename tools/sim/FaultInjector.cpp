#include "tools/sim/FaultInjector.h"

#include <algorithm>

#include "protocol/Protocol.h"

namespace kabinvox::sim {

namespace {

constexpr std::size_t kPrefixLength = 3;
constexpr std::size_t kColumnOfColon = 8;
constexpr unsigned kMaxNoise = 6;
constexpr unsigned kMaxPiece = 4;

}  // namespace

FaultInjector::FaultInjector(Faults faults, std::uint32_t seed) : faults_(faults), random_(seed) {}

// The engine's raw output keeps a seed's faults the same with every standard library.
unsigned FaultInjector::Below(unsigned n) { return static_cast<unsigned>(random_() % n); }

bool FaultInjector::OneIn(unsigned n) { return Below(n) == 0; }

// Noise never holds '>' or 'E', so it cannot spell a prefix, alone or with the answer after
// it: an answer swallowed by the framer is what the broken layouts are for.
std::string FaultInjector::Noise() {
    std::string noise(1 + Below(kMaxNoise), '\0');
    for (char& c : noise) {
        do {
            c = static_cast<char>(Below(256));
        } while (c == '>' || c == 'E');
    }
    return noise;
}

void FaultInjector::BreakLayout(std::string& line) {
    switch (Below(3)) {
        case 0:
            line.erase(kPrefixLength, 1);  // no space after the prefix
            break;
        case 1:
            line[kColumnOfColon] = '.';
            break;
        default:
            line.insert(kColumnOfColon, 1, '0');  // a fifth address digit
            break;
    }
}

std::vector<Piece> FaultInjector::Shape(std::string_view answer) {
    if (faults_.silent || answer.empty()) return {};
    std::string line(answer);
    if (faults_.lowercase) {
        // From the first digit on: the 'E' of "Err" is no digit.
        std::transform(
            line.begin() + kPrefixLength, line.end(), line.begin() + kPrefixLength,
            [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
    }
    if (faults_.malformed && line.size() > kColumnOfColon && OneIn(kOneIn)) BreakLayout(line);
    if (faults_.lostCr && line.ends_with(protocol::kLineEnd) && OneIn(kOneIn)) line.pop_back();
    if (faults_.noise && OneIn(kOneIn)) line.insert(0, Noise());

    std::vector<Piece> pieces;
    if (!faults_.split) {
        pieces.push_back({faults_.late, std::move(line)});
        return pieces;
    }
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = std::min<std::size_t>(1 + Below(kMaxPiece), line.size() - at);
        pieces.push_back({pieces.empty() ? faults_.late : kSplitGap, line.substr(at, length)});
        at += length;
    }
    return pieces;
}

}  // namespace kabinvox::sim
