/*
 * Runs simulated units through their scenarios and reads them back as a panel would, by command
 * lines and parsed answers. Time is moved with Unit::Advance and the tests never sleep, so an hour
 * of simulated talk costs next to nothing. Poll reads one register, and Look collects five of them
 * into a Seen, which is compared as a whole. The demo is held against one table at several step
 * sizes; the other scenarios are checked for what sets them apart, such as the modes they show or
 * the values that must not move.
 */
#include "tools/sim/Scenario.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "protocol/Protocol.h"
#include "protocol/Sequences.h"
#include "tests/sim/AnswerText.h"
#include "tools/sim/Unit.h"

namespace kabinvox::sim {
namespace {

using namespace std::chrono_literals;
namespace sysreg = protocol::sysreg;
constexpr auto kSystem = protocol::Unit::System;

// What the panel's poll reads at one moment.
struct Seen {
    // Look and the tables below fill these fields by position. They share one type, so a change of
    // order compiles without complaint and mixes up the registers.
    std::uint16_t mode;
    std::uint16_t inputs;
    std::uint16_t status;
    std::uint16_t overload;
    std::uint16_t talkTime;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest finds this through the argument's namespace and uses it in failure messages; without
// it a Seen would be printed as raw bytes.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << "mode " << s.mode << ", inputs " << protocol::HexAtLeast(s.inputs, 4) << ", status "
        << s.status << ", overload " << s.overload << ", talk time " << s.talkTime;
}

// An ASSERT cannot be used in a function that returns a value, so an unreadable answer is recorded
// as a failure and 0 is returned to let the test go on.
std::uint16_t Poll(Unit& unit, std::uint16_t address) {
    const auto answer = test::ParseAnswer(unit.Answer(protocol::ReadCommand(kSystem, address)));
    EXPECT_TRUE(answer);
    return answer ? answer->value : 0;
}

Seen Look(Unit& unit) {
    return {Poll(unit, sysreg::kMode), Poll(unit, sysreg::kInputs), Poll(unit, sysreg::kStatus),
            Poll(unit, sysreg::kOverload), Poll(unit, sysreg::kTalkTime)};
}

UnitOptions WithScenario(ScenarioName name) {
    UnitOptions options;
    options.scenario = name;
    return options;
}

// Moves a unit to a moment of its scenario in steps of one size, so that one jump and the
// panel's many small steps can be held against the same table.
class DemoAtStep : public ::testing::TestWithParam<std::chrono::milliseconds> {
  protected:
    // The last step is cut to what remains, so the unit lands exactly on the moment. With steps of
    // 7 s, the way to 3900 ms is one step of 3900 ms, and the way on to 4 s one of 100 ms. Moments
    // must be given in rising order; an earlier one moves nothing.
    void AdvanceTo(std::chrono::milliseconds moment) {
        while (now_ < moment) {
            const auto step = std::min(GetParam(), moment - now_);
            unit_.Advance(step);
            now_ += step;
        }
    }

    Unit unit_{WithScenario(ScenarioName::Demo)};
    std::chrono::milliseconds now_{0};
};

struct Moment {
    std::chrono::milliseconds at;
    Seen seen;
};

TEST_P(DemoAtStep, WalksThroughEveryPhaseAndBackToWaiting) {
    using protocol::kInputDriverButton;
    using protocol::kInputDriverHandset;
    using protocol::kInputPassengerHandset;
    // The cycle takes 32 s: the call at 36 s and the conversation at 40 s repeat those at 4 s and
    // 8 s. Talk time counts whole seconds, so 13.5 s, being 5.5 s into the conversation, shows 5.
    // The count keeps its last value between conversations, which is why 8 is still there at 36 s,
    // and the next conversation starts again from 0.
    const Moment moments[] = {
        {0s, {mode::kWaiting, 0, 0, 0, 0}},
        {3900ms, {mode::kWaiting, 0, 0, 0, 0}},
        {4s, {mode::kCallDriverButton, kInputDriverButton, 0, 0, 0}},
        {8s, {mode::kSpeakerSpeaker, 0, 0, protocol::kOverloadBit, 0}},
        {13500ms, {mode::kSpeakerSpeaker, 0, 0, protocol::kOverloadBit, 5}},
        {16s, {mode::kCallPassengerHandset, kInputPassengerHandset, 0, 0, 8}},
        {22s, {mode::kHandsetHandset, kInputPassengerHandset | kInputDriverHandset, 0, 0, 2}},
        {28s, {mode::kPowerSaving, 0, protocol::kStatusPowerSaving, 0, 8}},
        {32s, {mode::kWaiting, 0, 0, 0, 8}},
        {36s, {mode::kCallDriverButton, kInputDriverButton, 0, 0, 8}},
        {40s, {mode::kSpeakerSpeaker, 0, 0, protocol::kOverloadBit, 0}},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(std::to_string(m.at.count()) + " ms");
        AdvanceTo(m.at);
        EXPECT_EQ(Look(unit_), m.seen);
    }
}

// The step of 1 h is longer than the whole table, so every moment is reached in one jump.
// GoogleTest does not accept a dot or a space in these names, so the count of milliseconds is
// used.
INSTANTIATE_TEST_SUITE_P(Steps, DemoAtStep, ::testing::Values(100ms, 300ms, 7s, 1h),
                         [](const auto& c) { return std::to_string(c.param.count()) + "ms"; });

TEST(DemoScenario, OverloadResetByThePanelStaysOffForTheRestOfThePhase) {
    Unit unit(WithScenario(ScenarioName::Demo));
    // 9 s is one second into the conversation that starts at 8 s, and the check at 15 s comes
    // before it ends at 16 s, so the overload bit would still show had the panel not cleared it.
    unit.Advance(9s);
    unit.Answer(protocol::WriteCommand(kSystem, sysreg::kOverload, 0));
    unit.Advance(6s);
    EXPECT_EQ(Poll(unit, sysreg::kOverload), 0);
}

TEST(DemoScenario, PanelsMuteSurvivesPowerSaving) {
    Unit unit(WithScenario(ScenarioName::Demo));
    for (const auto& line : protocol::MuteLines(false, protocol::kDefaultCommandKey))
        unit.Answer(line);
    // 30 s falls within power saving, which lasts from 28 s to 32 s, and the next check at 34 s
    // falls after it. Only the power-saving bit may have gone by then.
    unit.Advance(30s);
    EXPECT_EQ(Poll(unit, sysreg::kStatus), protocol::kStatusPowerSaving | protocol::kStatusMute);
    unit.Advance(4s);
    EXPECT_EQ(Poll(unit, sysreg::kStatus), protocol::kStatusMute);
}

TEST(CallsScenario, ShowsEveryCallAndConversationModeWithinOneCycle) {
    Unit unit(WithScenario(ScenarioName::Calls));
    std::set<std::uint16_t> modes;
    // Looks 120 times, every 300 ms. The set drops repeats and order, but the comparison is exact,
    // so a mode outside 0 to 8 fails just as a missing one does.
    for (auto t = 0ms; t < 36s; t += 300ms) {
        modes.insert(Poll(unit, sysreg::kMode));
        unit.Advance(300ms);
    }
    EXPECT_EQ(modes, (std::set<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(StillScenario, NothingChangesByItself) {
    Unit unit(WithScenario(ScenarioName::Still));
    const Seen before = Look(unit);
    // Long enough for more than three cycles of the demo, so a unit that ran that scenario by
    // mistake would pass through its calls.
    unit.Advance(2min);
    EXPECT_EQ(Look(unit), before);
}

// Whole profiles are saved and applied against it: the volumes show for as long as it runs, and
// what the panel writes stays.
TEST(TalkScenario, HoldsOneConversationWhoseVolumesShowAndWhichNoTimerEnds) {
    Unit unit(WithScenario(ScenarioName::Talk));
    ASSERT_TRUE(IsConversation(Poll(unit, sysreg::kMode)));
    // A limit on the talk time is written first, so that a unit acting on it would leave the
    // conversation and fail in the loop below.
    unit.Answer(protocol::WriteCommand(kSystem, sysreg::kMaxTalkTime, 60));
    const protocol::ChannelRegister& speaker =
        protocol::RegisterOf(protocol::Channel::DriverSpeaker);
    unit.Answer(protocol::WriteCommand(speaker.unit, speaker.address, 0x00E2));
    // Taken after both writes, so the loop compares with what the panel has set. Talk time is part
    // of it, so that value must stand still as well.
    const Seen before = Look(unit);
    for (auto t = 0min; t < 60min; t += 1min) {
        unit.Advance(1min);
        ASSERT_EQ(Look(unit), before) << "after " << (t + 1min).count() << " min";
    }
    const auto volume = unit.Read(speaker.unit, speaker.address);
    ASSERT_TRUE(volume);
    EXPECT_TRUE(protocol::VolumeShown(static_cast<std::uint8_t>(*volume), before.mode));
    // The volume written before the hour is still there, so the scenario has not put back a value
    // of its own.
    EXPECT_EQ(*volume, 0x00E2);
}

// Names are matched by exact case, and an unknown or empty one gives no value instead of falling
// back to a scenario.
TEST(ScenarioNames, EachNameGivesItsScenario) {
    EXPECT_EQ(ScenarioByName("talk"), ScenarioName::Talk);
    EXPECT_EQ(ScenarioByName("demo"), ScenarioName::Demo);
    EXPECT_EQ(ScenarioByName("calls"), ScenarioName::Calls);
    EXPECT_EQ(ScenarioByName("still"), ScenarioName::Still);
    EXPECT_EQ(ScenarioByName("Demo"), std::nullopt);
    EXPECT_EQ(ScenarioByName(""), std::nullopt);
}

}  // namespace
}  // namespace kabinvox::sim
