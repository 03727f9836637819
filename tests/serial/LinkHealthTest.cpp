// The link's health read from when the unit last answered.

#include <gtest/gtest.h>

#include "serial/LinkHealth.h"

namespace kabinvox::serial {
namespace {

using namespace std::chrono_literals;
using Clock = LinkHealth::Clock;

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
        if (c.answered) health.Answered(t0 + 100ms);
        EXPECT_EQ(health.At(t0 + c.after), c.reading);
        EXPECT_EQ(health.NextChange(t0 + c.after), t0 + c.nextChange);
    }
}

TEST(LinkHealthTest, LostAndEndedLinksDoNotChangeByThemselves) {
    const Clock::time_point t0{};
    LinkHealth health;
    EXPECT_EQ(health.At(t0), LinkReading{});
    health.Connected(t0);
    health.Answered(t0 + 50ms);
    health.Lost();
    EXPECT_EQ(health.At(t0 + 1h), (LinkReading{LinkState::Lost, {}}));
    EXPECT_FALSE(health.NextChange(t0 + 1h).has_value());
    // An answer handed over while the link is lost does not bring it back.
    health.Answered(t0 + 2h);
    EXPECT_EQ(health.At(t0 + 2h), (LinkReading{LinkState::Lost, {}}));
    health.Ended();
    EXPECT_EQ(health.At(t0 + 2h), LinkReading{});
    EXPECT_FALSE(health.NextChange(t0 + 2h).has_value());
    // A new connection starts from its own opening, not from an older answer.
    health.Connected(t0 + 3h);
    EXPECT_EQ(health.At(t0 + 3h + 10ms), (LinkReading{LinkState::Idle, {}}));
}

}  // namespace
}  // namespace kabinvox::serial
