// The link's health read from when the unit last answered, and the waits between the tries at
// a lost port.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/LinkHealth.h"

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;
using Clock = LinkHealth::Clock;
using protocol::ResponseLine;
using protocol::ResponsePrefix;

const ResponseLine kModeAnswer{ResponsePrefix::Rs, protocol::sysreg::kMode, 3};

// An answer to a line sent.
void Answer(LinkHealth& health, Clock::time_point at) { health.Answered(kModeAnswer, at); }

TEST(LinkHealthTest, ReadingsFollowTheTimeSinceTheLastAnswer) {
    const Clock::time_point t0{};
    struct Case {
        const char* name;
        bool answered;  // an answer at t0 + 100 ms
        Clock::duration after;
        LinkReading reading;
        Clock::duration nextChange;  // from t0
    };
    const Case cases[] = {
        {"just connected", false, 10ms, {LinkState::Idle, {}}, 1000ms},
        {"no answer since connect", false, 1000ms, {LinkState::Silent, {}}, 10s + 1ns},
        {"answered", true, 300ms, {LinkState::Answering, {}}, 1100ms},
        {"answered, just under the limit", true, 1099ms, {LinkState::Answering, {}}, 1100ms},
        {"silent at the limit", true, 1100ms, {LinkState::Silent, {}}, 10100ms + 1ns},
        {"silent ten seconds: no figure yet",
         true,
         10100ms,
         {LinkState::Silent, {}},
         10100ms + 1ns},
        {"silent past ten seconds", true, 10101ms, {LinkState::Silent, 10}, 11100ms},
        {"silent a minute", true, 60600ms, {LinkState::Silent, 60}, 61100ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkHealth health;
        health.Connected(t0);
        if (c.answered) Answer(health, t0 + 100ms);
        EXPECT_EQ(health.At(t0 + c.after), c.reading);
        EXPECT_EQ(health.NextChange(t0 + c.after), t0 + c.nextChange);
    }
}

TEST(LinkHealthTest, ALostLinkCountsDownToItsNextTryAndEndedLinksStayQuiet) {
    const Clock::time_point t0{};
    LinkHealth health;
    EXPECT_EQ(health.At(t0), LinkReading{});
    health.Connected(t0);
    Answer(health, t0 + 50ms);
    const Clock::time_point lost = t0 + 1h;
    health.Lost(lost);
    // Waits of 1 s and 2 s, to show the figure rounded up and its steps.
    health.Trying(lost + 1s);
    const Clock::time_point next = health.Lost(lost + 1s + 300ms);
    ASSERT_EQ(next, lost + 3300ms);
    EXPECT_EQ(health.At(lost + 1300ms), (LinkReading{LinkState::Lost, {}, 2}));
    EXPECT_EQ(health.NextChange(lost + 1300ms), next - 1s);
    EXPECT_EQ(health.At(next - 1s), (LinkReading{LinkState::Lost, {}, 1}));
    // From the last second on, only the try changes the reading.
    EXPECT_FALSE(health.NextChange(next - 1s).has_value());
    // An answer handed over while the link is lost does not bring it back.
    Answer(health, next - 500ms);
    EXPECT_EQ(health.At(next - 500ms).state, LinkState::Lost);

    health.Trying(next);
    EXPECT_EQ(health.At(next + 1h), (LinkReading{LinkState::Trying, {}, 0}));
    EXPECT_FALSE(health.NextChange(next + 1h).has_value());
    EXPECT_TRUE(health.OnTrial());
    health.Ended();
    EXPECT_FALSE(health.OnTrial());
    EXPECT_EQ(health.At(next + 2h), LinkReading{});
    EXPECT_FALSE(health.NextChange(next + 2h).has_value());
    // A new connection starts from its own opening, not from an older answer.
    health.Connected(t0 + 3h);
    EXPECT_EQ(health.At(t0 + 3h + 10ms), (LinkReading{LinkState::Idle, {}}));
}

TEST(LinkHealthTest, APortThatFailsBeforeItsFirstAnswerIsTriedEverMoreRarely) {
    // Each step at a fresh hour, so that the wait is read off the next try's time.
    // HangUp: the unit answers, and the line is lost 3 s later; Steady: 30 s later.
    enum class Step { Connect, Try, Answer, Lose, End, HangUp, Steady };
    struct Case {
        const char* name;
        std::vector<Step> steps;  // each Lose's wait is checked
        std::vector<std::chrono::seconds> waits;
    };
    using enum Step;
    const Case cases[] = {
        {"the operator's connection lost", {Connect, Lose}, {1s}},
        {"lost before any answer, each try unanswered",
         {Connect, Lose, Try, Lose, Try, Lose, Try, Lose, Try, Lose, Try, Lose, Try, Lose},
         {1s, 2s, 4s, 8s, 16s, 30s, 30s}},
        // Each open that fails is a failed try: an adapter that is gone was tried every second.
        {"a port that does not open waits longer at each failed open",
         {Connect, Lose, Lose, Lose, Try, Lose, Lose, Lose, Lose},
         {1s, 2s, 4s, 8s, 16s, 30s, 30s}},
        {"one answer brings the first wait back",
         {Connect, Lose, Try, Lose, Try, Lose, Try, Answer, Lose},
         {1s, 2s, 4s, 1s}},
        {"the operator's choice starts afresh",
         {Connect, Lose, Try, Lose, Try, Lose, End, Connect, Lose, Try, Lose},
         {1s, 2s, 4s, 1s, 2s}},
        // Such a unit was tried every 2 s for ever.
        {"a unit that answers the trial and hangs up at once is a failed try",
         {Connect, Lose, Try, HangUp, Try, HangUp, Try, HangUp, Try, HangUp, Try, HangUp, Try,
          HangUp},
         {1s, 2s, 4s, 8s, 16s, 30s, 30s}},
        {"a connection that lasts 30 s brings the first wait back",
         {Connect, Lose, Try, HangUp, Try, HangUp, Try, Steady, Try, HangUp},
         {1s, 2s, 4s, 1s, 2s}},
        {"the operator's connection counts as made, however short",
         {Connect, HangUp, Try, HangUp},
         {1s, 2s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkHealth health;
        std::vector<std::chrono::seconds> waits;
        Clock::time_point now{};
        for (const Step step : c.steps) {
            now += 1h;
            switch (step) {
                case Connect:
                    health.Connected(now);
                    break;
                case Try:
                    health.Trying(now);
                    break;
                case Answer:
                    serial::Answer(health, now);
                    break;
                case Lose:
                    waits.push_back(
                        std::chrono::duration_cast<std::chrono::seconds>(health.Lost(now) - now));
                    break;
                case End:
                    health.Ended();
                    break;
                case HangUp:
                case Steady: {
                    serial::Answer(health, now);
                    const Clock::time_point lost = now + (step == HangUp ? 3s : 30s);
                    waits.push_back(
                        std::chrono::duration_cast<std::chrono::seconds>(health.Lost(lost) - lost));
                    break;
                }
            }
        }
        EXPECT_EQ(waits, c.waits);
    }
}

// "Err" counts as an answer, since the unit is there, but is told apart when every answer of the
// last second was one. Which answers answered a line sent is the connection's log's to say.
TEST(LinkHealthTest, ErrAloneIsToldApartFromAnswers) {
    const Clock::time_point t0{};
    const ResponseLine refused{ResponsePrefix::Err, protocol::sysreg::kMode, 0};
    struct Case {
        const char* name;
        std::vector<ResponseLine> answers;  // at t0 + 100 ms
        LinkState state;                    // at t0 + 300 ms
    };
    const Case cases[] = {
        {"an answer", {kModeAnswer}, LinkState::Answering},
        {"no answer", {}, LinkState::Idle},
        {"Err", {refused}, LinkState::Refusing},
        {"Err, then an answer", {refused, kModeAnswer}, LinkState::Answering},
        {"an answer, then Err", {kModeAnswer, refused}, LinkState::Answering},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkHealth health;
        health.Connected(t0);
        for (const ResponseLine& answer : c.answers) health.Answered(answer, t0 + 100ms);
        EXPECT_EQ(health.At(t0 + 300ms).state, c.state);
    }

    // An answer, then only Err: answering until the answer is a second old, then refusing.
    LinkHealth health;
    health.Connected(t0);
    Answer(health, t0 + 100ms);
    health.Answered(refused, t0 + 600ms);
    EXPECT_EQ(health.At(t0 + 700ms).state, LinkState::Answering);
    EXPECT_EQ(health.NextChange(t0 + 700ms), t0 + 1100ms);
    EXPECT_EQ(health.At(t0 + 1100ms).state, LinkState::Refusing);
    EXPECT_EQ(health.NextChange(t0 + 1100ms), t0 + 1600ms);
    EXPECT_EQ(health.At(t0 + 1600ms).state, LinkState::Silent);
    // Nothing counts once the link has ended.
    health.Ended();
    Answer(health, t0 + 2s);
    EXPECT_EQ(health.At(t0 + 2100ms), LinkReading{});
}

}  // namespace
}  // namespace kabinvox::serial
