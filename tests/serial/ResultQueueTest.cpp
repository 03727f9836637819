// The hand-over queue on its own: order, the wake-up, and its bounds under a flood.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "protocol/Interpreter.h"
#include "serial/ResultQueue.h"

namespace kabinvox::serial {
namespace {

using protocol::ResponseLine;
using protocol::ResponsePrefix;
namespace sysreg = protocol::sysreg;
namespace stationreg = protocol::stationreg;
using Results = std::vector<ReceiveResult>;

ResponseLine Sys(std::uint16_t address, std::uint16_t value) {
    return {ResponsePrefix::Rs, address, value};
}
ResponseLine At(ResponsePrefix prefix, std::uint16_t address, std::uint16_t value) {
    return {prefix, address, value};
}
// Answers for one register, told apart by their value, so a test can see which of them were kept
// and in what order.
ResponseLine Talk(std::uint16_t seconds) { return Sys(sysreg::kTalkTime, seconds); }
MalformedLine M(const char* text) { return {text}; }
BatchReport B(const char* text) { return {text}; }

// Push returns true while queued reports have no wake-up yet, so a Release is still needed for
// them. An answer wakes by itself, and then Push returns false.
TEST(ResultQueueTest, AnAnswerWakesAtOnceReportsAloneWaitForReleaseAndOrderHolds) {
    // Declared before the queue, whose callback refers to it, so it outlives the queue.
    int wakes = 0;
    ResultQueue queue([&wakes] { ++wakes; });
    EXPECT_FALSE(queue.Push({}));
    queue.Release();
    EXPECT_EQ(wakes, 0) << "nothing to wake for";

    EXPECT_TRUE(queue.Push({B("a"), M("b")}));
    EXPECT_TRUE(queue.Push({B("c")}));
    EXPECT_EQ(wakes, 0) << "reports alone wait";
    // The answer wakes for the whole queue, so the waiting reports a, b and c need no Release any
    // more.
    EXPECT_FALSE(queue.Push({B("d"), Talk(1)}));
    EXPECT_EQ(wakes, 1) << "an answer brings the reports before it along";
    // Has no effect, as the wake-up for these entries has already been given.
    queue.Release();
    EXPECT_FALSE(queue.Push({Talk(2)}));
    EXPECT_EQ(wakes, 1) << "one wake-up until a take empties the queue";
    // Four entries stay behind, so the queue has not been emptied and the earlier wake-up still
    // stands.
    EXPECT_EQ(queue.Take(2), (Results{B("a"), M("b")}));
    EXPECT_FALSE(queue.Push({M("e")})) << "its wake-up has come, and the rest is not taken";
    EXPECT_EQ(queue.TakeAll(), (Results{B("c"), B("d"), Talk(1), Talk(2), M("e")}));
    EXPECT_TRUE(queue.Empty());

    // TakeAll emptied the queue, so the cycle starts anew: a report alone waits again, and Release
    // gives the second wake-up.
    EXPECT_TRUE(queue.Push({M("f")}));
    queue.Release();
    EXPECT_EQ(wakes, 2);
    queue.Release();
    // Joins an entry already announced and not yet taken, so it returns false and wakes nobody.
    EXPECT_FALSE(queue.Push({B("g")}));
    EXPECT_EQ(wakes, 2) << "released once";
    EXPECT_EQ(queue.TakeAll(), (Results{M("f"), B("g")}));
    EXPECT_FALSE(queue.Push({Talk(3)}));
    EXPECT_EQ(wakes, 3);
}

// What goes in, in pushes, with takes of a given size in between (0: none); what comes out.
struct BoundCase {
    // Also becomes the test's name through the generator below, so it must be unique and made of
    // letters, digits and underscores only.
    const char* name;
    // Given as {diagnostics, responses}: {2, 8} keeps at most two reports and takes eight answers
    // before merging starts.
    QueueLimits limits;
    std::vector<Results> pushes;
    std::size_t takeBetween;
    Results expected;  // the takes in between, then everything left
    friend void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }
};

class ResultQueueBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ResultQueueBounds, KeepsOrderDropsAndMergesAsItSays) {
    const BoundCase& c = GetParam();
    ResultQueue queue({}, c.limits);
    Results taken;
    for (const Results& push : c.pushes) {
        // Push gets a copy, because GetParam gives a const case.
        queue.Push(Results(push));
        // Slices and the final rest go into one list, so a case states only the order of what
        // comes out, not where a slice ends.
        for (ReceiveResult& r : queue.Take(c.takeBetween)) taken.push_back(std::move(r));
    }
    for (ReceiveResult& r : queue.TakeAll()) taken.push_back(std::move(r));
    EXPECT_EQ(taken, c.expected);
}

// With limits {8, 2}, Mode 1 and Talk 1 fill the response bound and are not merged away. Talk 2
// goes in past it, Talk 3 replaces it behind Inputs 5, and Talk 4 replaces that behind Mode 2,
// which leaves Mode 1, Talk 1, Inputs 5, Mode 2, Talk 4. With {1, 8} and takes of one, the first
// take must hand out the note and M("2") together: a report left behind would be dropped by the
// next push. SkippedReports lists malformed lines first, then batches.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultQueueBounds,
    ::testing::Values(BoundCase{"UnderTheBoundsEverythingComesInOrder",
                                {3, 3},
                                {{Talk(1), M("a"), B("a")}, {Sys(0x1234, 1), B("b")}, {Talk(2)}},
                                0,
                                {Talk(1), M("a"), B("a"), Sys(0x1234, 1), B("b"), Talk(2)}},
                      BoundCase{"TheOldestDiagnosticsGoAndTheNoteComesBeforeTheFirstKept",
                                {2, 8},
                                {{Talk(1), M("1"), Talk(2), B("2")}, {M("3"), Talk(3), B("4")}},
                                0,
                                {Talk(1), Talk(2), SkippedReports{1, 1}, M("3"), Talk(3), B("4")}},
                      BoundCase{"EachGapHasItsOwnNoteWhicheverTheSliceSize",
                                {1, 8},
                                {{M("1"), M("2")}, {B("3"), B("4"), M("5")}},
                                1,
                                {SkippedReports{1, 0}, M("2"), SkippedReports{0, 2}, M("5")}},
                      BoundCase{"ResponsesAreNeverDroppedForDiagnostics",
                                {1, 8},
                                {{B("1"), Talk(1), B("2"), Talk(2), B("3"), Talk(3)}},
                                0,
                                {Talk(1), Talk(2), SkippedReports{0, 2}, B("3"), Talk(3)}},
                      BoundCase{"PastTheResponseBoundEachRegisterKeepsItsNewestInTheNewestsPlace",
                                {8, 2},
                                {{Sys(sysreg::kMode, 1), Talk(1), Talk(2), Sys(sysreg::kInputs, 5),
                                  Talk(3), Sys(sysreg::kMode, 2), Talk(4)}},
                                0,
                                {Sys(sysreg::kMode, 1), Talk(1), Sys(sysreg::kInputs, 5),
                                 Sys(sysreg::kMode, 2), Talk(4)}},
                      BoundCase{"PastTheResponseBoundAnswersWithoutARuleGo",
                                {8, 1},
                                {{Talk(1), Sys(sysreg::kIdentity, 1),
                                  At(ResponsePrefix::Ws, sysreg::kTalkTime, 2), Talk(3)}},
                                0,
                                {Talk(1), Talk(3)}},
                      BoundCase{"TheSameAddressOfAnotherUnitIsAnotherRegister",
                                {8, 1},
                                {{Talk(1), At(ResponsePrefix::R1, stationreg::kSpeakerVolume, 1),
                                  At(ResponsePrefix::R2, stationreg::kSpeakerVolume, 2),
                                  At(ResponsePrefix::R1, stationreg::kSpeakerVolume, 3)}},
                                0,
                                {Talk(1), At(ResponsePrefix::R2, stationreg::kSpeakerVolume, 2),
                                 At(ResponsePrefix::R1, stationreg::kSpeakerVolume, 3)}},
                      BoundCase{"OnceDrainedAnswersAreKeptAsTheyComeAgain",
                                {8, 2},
                                {{Talk(1), Talk(2), Talk(3), Talk(4)}, {Talk(5), Talk(6)}},
                                3,
                                {Talk(1), Talk(2), Talk(4), Talk(5), Talk(6)}}),
    [](const ::testing::TestParamInfo<BoundCase>& tested) { return tested.param.name; });

// Nothing is taken until the end, so the bounds alone keep the queue small while 50000 rounds add
// six entries each.
TEST(ResultQueueTest, AFloodHeldBackStaysWithinItsBounds) {
    const QueueLimits limits{16, 32};
    ResultQueue queue({}, limits);
    // 49999 still fits in 16 bits, so the counter does not wrap. Sys(i, i) walks through 50000
    // addresses, which mostly have no merge rule: those answers must go, or the response bound
    // below would fail.
    for (std::uint16_t i = 0; i < 50000; ++i) {
        queue.Push({Talk(i), Sys(sysreg::kInputs, i), Sys(i, i), M("bad"),
                    At(ResponsePrefix::R1, stationreg::kLevelBar, i), B("batch")});
    }
    const Results all = queue.TakeAll();
    std::size_t responses = 0;
    SkippedReports skipped;
    std::size_t diagnostics = 0;
    ResponseLine last;
    // Sorts the entries into answers, notes and kept reports; last ends up as the answer nearest
    // the end of the queue.
    for (const ReceiveResult& r : all) {
        if (const auto* line = std::get_if<ResponseLine>(&r)) {
            ++responses;
            last = *line;
        }
        if (const auto* s = std::get_if<SkippedReports>(&r)) {
            skipped.malformed += s->malformed;
            skipped.batches += s->batches;
        }
        if (std::holds_alternative<MalformedLine>(r) || std::holds_alternative<BatchReport>(r))
            ++diagnostics;
    }
    // Past the bound one per register: seven of the system's and the driver's level bar.
    EXPECT_LE(responses, limits.responses + 8);
    EXPECT_EQ(diagnostics, limits.diagnostics);
    // Each round pushes one malformed line and one batch, 100000 in all. A report is either still
    // there or counted in a note, so the sums must agree.
    EXPECT_EQ(skipped.malformed + skipped.batches + diagnostics, 2 * 50000U) << "every one counted";
    // The level bar is the last answer of each round, and a merged answer stands in the newest's
    // place, so it must end the list with the final i.
    EXPECT_EQ(last, (ResponseLine{ResponsePrefix::R1, stationreg::kLevelBar, 49999}))
        << "the newest of each register survives";
}

// The window's state as the interpreter leaves it: the last word of every setter on every target.
class FinalStateView : public protocol::InterpreterView {
  public:
    std::map<std::string, std::string> state;
    void SelectMode(std::int32_t item) override { state["mode"] = std::to_string(item); }
    void SetMuteIndicator(bool on) override { state["mute"] = std::to_string(on); }
    void SetCallIndicator(protocol::Station s, bool on) override {
        state["call" + Of(s)] = std::to_string(on);
    }
    void SetHandsetIndicator(protocol::Station s, bool on) override {
        state["handset" + Of(s)] = std::to_string(on);
    }
    void SetTalkTime(const std::string& text) override { state["talk"] = text; }
    void SetOverload(bool on) override { state["overload"] = std::to_string(on); }
    void SetMaxTalkTime(const std::string& text) override { state["max"] = text; }
    void SetHandsetPresence(protocol::Station s, bool on) override {
        state["presence" + Of(s)] = std::to_string(on);
    }
    void SetLevelBar(protocol::Station s, int p) override {
        state["bar" + Of(s)] = std::to_string(p);
    }
    void SetLevelFigure(protocol::Station s, const std::string& t) override {
        state["figure" + Of(s)] = t;
    }
    void MoveSliderFromDevice(protocol::Channel c, int p) override {
        state["slider" + Of(c)] = std::to_string(p);
    }
    void SetSliderEnabled(protocol::Channel c, bool on) override {
        state["sliderOn" + Of(c)] = std::to_string(on);
    }
    void SetStepper(protocol::Channel c, int p) override {
        state["stepper" + Of(c)] = std::to_string(p);
    }
    void SetStepperEnabled(protocol::Channel c, bool on) override {
        state["stepperOn" + Of(c)] = std::to_string(on);
    }
    void SetReadout(protocol::Channel c, const std::string& t) override {
        state["readout" + Of(c)] = t;
    }
    void SetReadoutEnabled(protocol::Channel c, bool on) override {
        state["readoutOn" + Of(c)] = std::to_string(on);
    }

  private:
    template <class E>
    static std::string Of(E e) {
        // The number follows the setter's name and gives each target its own key: a station of
        // value 1 makes bar1, and slider1 stays distinct from sliderOn1. The cast also serves a
        // scoped enum, which to_string would not take.
        return std::to_string(static_cast<int>(e));
    }
};

// Starts from a new cache, zeroed levels and a view without entries, so the outcome depends on the
// lines alone. Cache and levels are handed on from line to line, so the order of the lines can
// matter.
std::map<std::string, std::string> Interpret(const std::vector<ResponseLine>& lines) {
    protocol::ModeCache cache;
    protocol::Levels levels{};
    FinalStateView view;
    // A true result is kept as a single entry: whether it came at all counts, not how often.
    for (const ResponseLine& line : lines)
        if (protocol::InterpretResponse(line, cache, levels, view)) view.state["refresh"] = "yes";
    return view.state;
}

TEST(ResultQueueTest, MergedAnswersLeaveTheWindowAsTheWholeStreamWould) {
    // The answers of a flood: a register answered again and again, others among them.
    const std::uint16_t registers[] = {sysreg::kTalkTime, sysreg::kInputs, sysreg::kOverload,
                                       sysreg::kHandsetPresence, sysreg::kMaxTalkTime};
    // The fixed seed makes each run send the same flood and take at the same moments.
    std::mt19937 random(11);
    std::vector<ResponseLine> sent;
    for (int i = 0; i < 20000; ++i) {
        // Talk time gets three quarters plus a fifth of the remaining quarter, about 80 percent of
        // the answers, and the other four registers about 5 percent each.
        const std::uint16_t address = random() % 4 == 0 ? registers[random() % 5] : registers[0];
        // Keeps the low 16 bits, so any register value can occur, not only sensible ones.
        sent.push_back(Sys(address, static_cast<std::uint16_t>(random())));
    }
    ResultQueue queue({}, {8, 8});
    std::vector<ResponseLine> applied;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        queue.Push({sent[i]});
        // On average one push in 64 is followed by a take of 0 to 15 answers. That is about 312
        // takes of 7.5, some 2340 answers, so the check below against a quarter of 20000 has ample
        // room.
        if (random() % 64 == 0) {
            for (const ReceiveResult& r : queue.Take(random() % 16))
                applied.push_back(std::get<ResponseLine>(r));
        }
    }
    // std::get throws on any other kind. Only answers were pushed, so a stray note would fail the
    // test too.
    for (const ReceiveResult& r : queue.TakeAll()) applied.push_back(std::get<ResponseLine>(r));
    EXPECT_LT(applied.size(), sent.size() / 4) << "the flood was merged";
    // Applying fewer answers may skip intermediate states but must end in the same one.
    EXPECT_EQ(Interpret(applied), Interpret(sent));
}

TEST(ResultQueueTest, AProducerAndAConsumerAtOnceLoseNeitherOrderNorCount) {
    constexpr int kPushes = 20000;
    // Atomic because Push can run the callback on the producer's thread.
    std::atomic<int> wakes = 0;
    ResultQueue queue([&wakes] { ++wakes; }, {64, 64});
    std::atomic<bool> done = false;
    std::thread producer([&] {
        // Starts at 1 so that the first answer is already greater than lastTalk; 20000 fits the
        // 16-bit value.
        for (int i = 1; i <= kPushes; ++i) {
            queue.Push(
                {Talk(static_cast<std::uint16_t>(i)), M(i % 2 == 0 ? "even" : "odd"), B("batch")});
        }
        // Set after the last push. The consumer may leave its loop with entries still queued,
        // which the take after the join picks up.
        done = true;
    });
    int lastTalk = 0;
    bool ordered = true;
    std::size_t diagnostics = 0;
    std::size_t skipped = 0;
    bool noteBeforeAReport = true;
    // True from a note until the next kept report. It lives outside consume, so a note that ends
    // one slice is still matched with a report in a later one.
    bool afterNote = false;
    const auto consume = [&](const Results& slice) {
        for (const ReceiveResult& r : slice) {
            if (const auto* line = std::get_if<ResponseLine>(&r)) {
                // Strictly greater: merging may leave gaps in the numbers, but a repeat or a step
                // back would mean lost order.
                ordered = ordered && line->value > lastTalk;
                lastTalk = line->value;
            } else if (const auto* s = std::get_if<SkippedReports>(&r)) {
                // A second note before any report would mean that one gap was split in two.
                noteBeforeAReport = noteBeforeAReport && !afterNote;
                afterNote = true;
                skipped += s->malformed + s->batches;
            } else {
                afterNote = false;
                ++diagnostics;
            }
        }
    };
    while (!done) consume(queue.Take(37));
    // After the join no push can follow, so the last TakeAll sees everything that is left.
    producer.join();
    consume(queue.TakeAll());
    EXPECT_TRUE(ordered);
    EXPECT_EQ(lastTalk, kPushes) << "the newest answer is never lost";
    // Each push carries two reports, which makes 40000 kept or counted.
    EXPECT_EQ(diagnostics + skipped, 2U * kPushes);
    EXPECT_TRUE(noteBeforeAReport && !afterNote) << "every note is followed by a kept report";
    // How many wake-ups come depends on the timing of the takes, but the first push holds an
    // answer and must give one.
    EXPECT_GE(wakes, 1);
}

}  // namespace
}  // namespace kabinvox::serial
