/*
 * Runs real simulator answers through a FaultInjector and checks what each fault does to the bytes
 * and delays. ShapeAll builds a seeded injector, passes it the answers of a fresh Unit and keeps
 * each answer beside its pieces, so that a test can compare the two. Lost CRs, malformed lines and
 * noise strike at random and are checked by counts: more than none, but less than half of the
 * answers. The last test requires the same seed to give the same bytes again.
 */
#include "tools/sim/FaultInjector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/Protocol.h"
#include "tests/sim/AnswerText.h"
#include "tools/sim/Unit.h"

namespace kabinvox::sim {
namespace {

using namespace std::chrono_literals;
using protocol::ResponsePrefix;
constexpr std::uint32_t kSeed = 7;
constexpr std::size_t kAnswers = 200;

// Real answers of the unit, all in the response layout, with and without letter digits.
std::vector<std::string> SomeAnswers() {
    UnitOptions options;
    options.scenario = ScenarioName::Still;
    Unit unit(options);
    const std::string lines[] = {
        protocol::ReadCommand(protocol::Unit::System, protocol::sysreg::kMode),
        protocol::ReadCommand(protocol::Unit::Station1, protocol::stationreg::kSpeakerVolume),
        protocol::MaxTalkTimeWrite(30),
        protocol::WriteCommand(protocol::Unit::Station2, protocol::stationreg::kMeterSetupB,
                               protocol::kMeterSetupBValue),
        "nonsense",
    };
    std::vector<std::string> answers;
    // Cycles through the five lines, so each is answered 40 times by the same unit.
    for (std::size_t i = 0; i < kAnswers; ++i)
        answers.push_back(unit.Answer(lines[i % std::size(lines)]));
    return answers;
}

struct Shaped {
    std::string answer;
    std::vector<Piece> pieces;
    // Leaves the delays out, since it is for comparing bytes.
    std::string Joined() const {
        std::string bytes;
        for (const auto& piece : pieces) bytes += piece.bytes;
        return bytes;
    }
};

std::vector<Shaped> ShapeAll(const Faults& faults, std::uint32_t seed = kSeed) {
    // One injector serves all answers, so its random sequence runs on from one to the next. A new
    // one per answer would start again from the seed each time and treat equal answers alike.
    FaultInjector injector(faults, seed);
    std::vector<Shaped> shaped;
    for (const auto& answer : SomeAnswers()) shaped.push_back({answer, injector.Shape(answer)});
    return shaped;
}

std::string Text(protocol::ResponsePrefix prefix, std::string_view rest) {
    return std::string(protocol::PrefixText(prefix)).append(rest);
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(FaultInjector, WithoutFaultsEachAnswerIsOneWriteAtOnce) {
    for (const auto& s : ShapeAll({})) {
        EXPECT_EQ(s.pieces, (std::vector<Piece>{{0ms, s.answer}}));
    }
}

TEST(FaultInjector, LowercaseTurnsTheDigitsButNotThePrefix) {
    struct Case {
        std::string answer;
        std::string expected;
    };
    // The capital E of Err must survive. The last case has no letter digits, so it comes out
    // unchanged.
    const Case cases[] = {
        {Text(ResponsePrefix::Rs, " 0C0E: 00AB\r"), Text(ResponsePrefix::Rs, " 0c0e: 00ab\r")},
        {Text(ResponsePrefix::Err, " 0FDA: 000F\r"), Text(ResponsePrefix::Err, " 0fda: 000f\r")},
        {Text(ResponsePrefix::W1, " 0C01: 1234\r"), Text(ResponsePrefix::W1, " 0c01: 1234\r")},
        {Text(ResponsePrefix::R2, " 7001: 2345\r"), Text(ResponsePrefix::R2, " 7001: 2345\r")},
    };
    Faults faults;
    faults.lowercase = true;
    FaultInjector injector(faults, kSeed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(injector.Shape(c.answer), (std::vector<Piece>{{0ms, c.expected}}));
    }
}

TEST(FaultInjector, SplitKeepsTheBytesAndSpacesThePieces) {
    Faults faults;
    faults.split = true;
    std::size_t splitAnswers = 0;
    for (const auto& s : ShapeAll(faults)) {
        EXPECT_EQ(s.Joined(), s.answer);
        // front() needs a piece, and the loop below would pass silently without one.
        ASSERT_FALSE(s.pieces.empty());
        EXPECT_EQ(s.pieces.front().delay, 0ms);
        for (std::size_t i = 0; i < s.pieces.size(); ++i) {
            EXPECT_GE(s.pieces[i].bytes.size(), 1U);
            EXPECT_LE(s.pieces[i].bytes.size(), 4U);
            if (i > 0) {
                EXPECT_EQ(s.pieces[i].delay, kSplitGap);
            }
        }
        if (s.pieces.size() > 1) ++splitAnswers;
    }
    // With at most four bytes per piece, a 15-byte answer takes at least four pieces, so none can
    // stay whole.
    EXPECT_EQ(splitAnswers, kAnswers);
}

TEST(FaultInjector, LostCrDropsSomeCarriageReturnsAndNothingElse) {
    Faults faults;
    faults.lostCr = true;
    std::size_t lost = 0;
    for (const auto& s : ShapeAll(faults)) {
        ASSERT_EQ(s.pieces.size(), 1U);
        const std::string& out = s.pieces.front().bytes;
        // CRs are taken out of both sides, so a dropped one passes here and any other difference
        // fails.
        EXPECT_EQ(WithoutCr(out), WithoutCr(s.answer));
        if (!out.ends_with('\r')) ++lost;
    }
    EXPECT_GT(lost, 0U);
    EXPECT_LT(lost, kAnswers / 2);
}

TEST(FaultInjector, MalformedBreaksTheLayoutOfSomeAnswersAndLeavesTheOthers) {
    Faults faults;
    faults.malformed = true;
    std::size_t broken = 0;
    for (const auto& s : ShapeAll(faults)) {
        ASSERT_EQ(s.pieces.size(), 1U);
        const std::string& out = s.pieces.front().bytes;
        if (out == s.answer) continue;
        ++broken;
        SCOPED_TRACE(out);
        EXPECT_FALSE(test::ParseAnswer(out));
        EXPECT_TRUE(out.ends_with('\r'));
        EXPECT_EQ(out.substr(0, 3), s.answer.substr(0, 3)) << "the prefix stays, so the "
                                                              "receiver frames the line";
        // One of the separators must be wrong. A bad digit would also fail ParseAnswer, but the
        // framer drops such a line without a MalformedLine, so it would not be reported there.
        const bool layoutBroken = out[3] != ' ' || out[8] != ':' || out[9] != ' ';
        EXPECT_TRUE(layoutBroken);
    }
    EXPECT_GT(broken, 0U);
    EXPECT_LT(broken, kAnswers / 2);
}

TEST(FaultInjector, NoiseComesBeforeSomeAnswersAndNeverSpellsAPrefix) {
    Faults faults;
    faults.noise = true;
    std::size_t noisy = 0;
    for (const auto& s : ShapeAll(faults)) {
        ASSERT_EQ(s.pieces.size(), 1U);
        const std::string& out = s.pieces.front().bytes;
        ASSERT_TRUE(out.ends_with(s.answer));
        const std::string noise = out.substr(0, out.size() - s.answer.size());
        if (noise.empty()) continue;
        ++noisy;
        // The prefixes either end in > or are Err, so noise without > and E can spell none of
        // them.
        EXPECT_EQ(noise.find_first_of(">E"), std::string::npos);
        for (const auto prefix : protocol::kResponsePrefixes) {
            // Searches noise and answer together, so a prefix formed across the seam is caught
            // too. The answer's own prefix starts exactly at noise.size() and is allowed.
            const auto at = out.find(prefix);
            EXPECT_TRUE(at == std::string::npos || at >= noise.size()) << prefix;
        }
    }
    EXPECT_GT(noisy, 0U);
    EXPECT_LT(noisy, kAnswers / 2);
}

TEST(FaultInjector, LateHoldsBackOnlyTheFirstPieceOfEachAnswer) {
    Faults faults;
    faults.late = 250ms;
    // Combined with late to show that the long delay does not spread to the later pieces, which
    // keep kSplitGap.
    faults.split = true;
    for (const auto& s : ShapeAll(faults)) {
        ASSERT_FALSE(s.pieces.empty());
        EXPECT_EQ(s.pieces.front().delay, 250ms);
        for (std::size_t i = 1; i < s.pieces.size(); ++i) EXPECT_EQ(s.pieces[i].delay, kSplitGap);
    }
}

TEST(FaultInjector, SilentWritesNothing) {
    Faults faults;
    faults.silent = true;
    // Noise is on as well, to show that silence also holds back the bytes another fault would add.
    faults.noise = true;
    for (const auto& s : ShapeAll(faults)) EXPECT_TRUE(s.pieces.empty());
}

TEST(FaultInjector, TheSeedDecidesTheFaults) {
    Faults faults;
    faults.split = true;
    faults.noise = true;
    faults.malformed = true;
    faults.lostCr = true;
    // Builds unit and injector anew on each call, so two calls share no state and agree only if
    // answers and faults repeat exactly. Joined drops the piece boundaries, so split itself does
    // not show in this comparison; the other three faults change bytes.
    const auto Stream = [&](std::uint32_t seed) {
        std::string bytes;
        for (const auto& s : ShapeAll(faults, seed)) bytes += s.Joined();
        return bytes;
    };
    EXPECT_EQ(Stream(kSeed), Stream(kSeed));
    EXPECT_NE(Stream(kSeed), Stream(kSeed + 1));
}

}  // namespace
}  // namespace kabinvox::sim
