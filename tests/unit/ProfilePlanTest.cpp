// A unit against a profile without a line: what answers say, how settings compare, and which
// lines an apply sends in which order and how each step comes out.

#include <gtest/gtest.h>

#include <algorithm>

#include "unit/ProfilePlan.h"

namespace kabinvox::testing {
namespace {

namespace p = protocol;
using unit::ApplyOutcome;
using unit::ReadState;
using unit::Setting;

// The value is the raw register word. With an Err prefix it is the number the refusal carries, and
// a reading keeps it as raw, as the refused read with 3 shows.
p::ResponseLine Answer(p::ResponsePrefix prefix, std::uint16_t address, std::uint16_t value) {
    return {prefix, address, value};
}

// Every row runs the same call: setting, answer and mode go in, and the whole reading is compared,
// so a right state with a wrong value or raw word still fails.
TEST(ProfileReading, AnAnswerGivesTheValueOrSaysWhyItGivesNone) {
    struct Case {
        const char* name;
        Setting setting;
        std::optional<p::ResponseLine> answer;
        // The mode matters to volumes: waiting hides them, while power saving and no mode read yet
        // do not. The rows for talk time and handsets pass 0.
        std::int32_t mode;
        // Holds state, value and raw word in that order. An out-of-range talk time keeps its value
        // in seconds (90, 1860), whereas one that can be read is turned into minutes.
        unit::Reading reading;
    };
    const auto r1 = p::ResponsePrefix::R1;
    const auto rs = p::ResponsePrefix::Rs;
    // A volume is the low byte as a signed number: 0x00E2 is 226, and 226 - 256 = -30 dB; 0x1206
    // keeps only 0x06, so 6 dB. 0x00A6 marks a missing channel and has no volume. Talk time must
    // be whole minutes and at most 30: 1800 s gives 30, but 1860 s would be 31. Handsets keep the
    // low bits, so 0xFF02 gives 2.
    const Case cases[] = {
        {"no answer", Setting::DriverSpeaker, std::nullopt, 1, {}},
        {"a volume",
         Setting::DriverSpeaker,
         Answer(r1, 0x023A, 0x00E2),
         1,
         {ReadState::Read, -30, 0x00E2}},
        {"a volume's high byte does not count",
         Setting::DriverSpeaker,
         Answer(r1, 0x023A, 0x1206),
         3,
         {ReadState::Read, 6, 0x1206}},
        {"a volume before any mode was read",
         Setting::DriverHandset,
         Answer(r1, 0x0238, 0x00D8),
         p::kNoModeYet,
         {ReadState::Read, -40, 0x00D8}},
        {"a volume while the unit waits",
         Setting::DriverSpeaker,
         Answer(r1, 0x023A, 0x00E2),
         p::kModeWaiting,
         {ReadState::NoVolumesInMode, 0, 0x00E2}},
        {"a volume in power saving shows",
         Setting::DriverSpeaker,
         Answer(r1, 0x023A, 0x00E2),
         p::kModePowerSaving,
         {ReadState::Read, -30, 0x00E2}},
        {"a channel the unit does not have",
         Setting::DriverSpeaker,
         Answer(r1, 0x023A, 0x00A6),
         1,
         {ReadState::Unavailable, 0, 0x00A6}},
        {"a volume below the sliders",
         Setting::DriverSpeaker,
         Answer(r1, 0x023A, 0x00D3),
         1,
         {ReadState::OutOfRange, -45, 0x00D3}},
        {"a refused read",
         Setting::DriverSpeaker,
         Answer(p::ResponsePrefix::Err, 0x023A, 3),
         1,
         {ReadState::Refused, 0, 3}},
        {"whole minutes",
         Setting::MaxTalkTime,
         Answer(rs, 0x005F, 1800),
         0,
         {ReadState::Read, 30, 1800}},
        {"seconds that are no whole minute",
         Setting::MaxTalkTime,
         Answer(rs, 0x005F, 90),
         0,
         {ReadState::OutOfRange, 90, 90}},
        {"more minutes than a profile holds",
         Setting::MaxTalkTime,
         Answer(rs, 0x005F, 1860),
         0,
         {ReadState::OutOfRange, 1860, 1860}},
        {"no maximum talk time",
         Setting::MaxTalkTime,
         Answer(rs, 0x005F, 0),
         0,
         {ReadState::OutOfRange, 0, 0}},
        {"handsets, the other bits left out",
         Setting::Handsets,
         Answer(rs, 0x005E, 0xFF02),
         0,
         {ReadState::Read, 2, 0xFF02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unit::ReadingOf(c.setting, c.answer, c.mode), c.reading);
    }
}

// A run asks for its values through a refresh, so a setting whose read line is not in that refresh
// would get no answer.
TEST(ProfileReading, EachSettingIsReadWithTheRefreshsOwnLine) {
    const p::Lines refresh = p::PollLines(false, true);
    for (const Setting setting : unit::kSettings) {
        SCOPED_TRACE(std::string(unit::SettingKey(setting)));
        EXPECT_NE(std::ranges::find(refresh, unit::ReadLineOf(setting)), refresh.end());
    }
    // Both stations use the address 0x0238 for the handset, so only the station tells the two
    // apart. The loop above would still pass if the driver's line were returned here.
    EXPECT_EQ(unit::ReadLineOf(Setting::PassengerHandset),
              p::ReadCommand(p::Unit::Station2, 0x0238));
}

// The raw word is left at 0 because the comparisons and plans below work on state and value. A
// check against Read(-10) also expects that 0.
unit::Reading Read(int value) { return {ReadState::Read, value, 0}; }
unit::Reading State(ReadState state) { return {state, 0, 0}; }

// A unit in a conversation with both handsets, -20/-10 dB at each station and 10 minutes.
unit::UnitReading Unit() {
    unit::UnitReading unit;
    // The slots go by position: handsets, driver's speaker and handset, passenger's speaker and
    // handset, talk time. The bare indexes 0 to 5 in the tests below count in the same order.
    unit.settings = {Read(3), Read(-20), Read(-10), Read(-20), Read(-10), Read(10)};
    unit.mode = 1;
    unit.identity = 0x0205;
    return unit;
}

// A nullopt leaves that setting out of the profile, which differs from asking for 0: a setting
// left out is neither compared nor sent.
unit::UnitProfile Profile(std::array<std::optional<int>, unit::kSettingCount> values) {
    unit::UnitProfile profile;
    profile.values = values;
    return profile;
}

TEST(ProfileComparison, EachSettingComparesByItself) {
    unit::UnitReading unit = Unit();
    unit[Setting::PassengerHandset] = State(ReadState::Unavailable);
    unit[Setting::MaxTalkTime] = {ReadState::OutOfRange, 90, 90};
    // Slot by slot: 3 and -20 match, -10 against -11 differs, nullopt is not in the profile, the
    // missing handset channel cannot be compared, and 90 s differs from 10 minutes.
    const unit::Comparisons c = unit::Compare(unit, Profile({3, -20, -11, std::nullopt, -10, 10}));
    EXPECT_EQ(c[0].result, unit::Comparison::Equal);
    EXPECT_EQ(c[1].result, unit::Comparison::Equal);
    EXPECT_EQ(c[2].result, unit::Comparison::Differs);
    EXPECT_EQ(c[2].wanted, -11);
    // The comparison carries the unit's own reading beside the wanted value, so both sides can be
    // shown.
    EXPECT_EQ(c[2].unit, Read(-10));
    EXPECT_EQ(c[3].result, unit::Comparison::NotInProfile);
    EXPECT_EQ(c[4].result, unit::Comparison::NotComparable);
    EXPECT_EQ(c[5].result, unit::Comparison::Differs) << "90 s is no profile's value";
    EXPECT_FALSE(unit::AllEqual(c));

    EXPECT_TRUE(unit::AllEqual(unit::Compare(Unit(), Profile({3, -20, -10, -20, -10, 10}))));
    // An empty profile asks for nothing, so it counts as equal to whatever the unit holds.
    // Settings outside the profile must not spoil the result.
    EXPECT_TRUE(unit::AllEqual(unit::Compare(Unit(), unit::UnitProfile{})));
    unit = Unit();
    unit[Setting::DriverSpeaker] = State(ReadState::NoVolumesInMode);
    EXPECT_FALSE(unit::AllEqual(unit::Compare(unit, Profile({3, -20, -10, -20, -10, 10}))))
        << "a volume that cannot be read now is not known to be equal";
}

// Only settings in state Read go into the profile. The missing channel and the odd 90 s become
// nullopt, so applying the profile later does not send them.
TEST(ProfileComparison, ASavedProfileHoldsWhatWasReadAndTheIdentity) {
    unit::UnitReading unit = Unit();
    unit[Setting::DriverHandset] = State(ReadState::Unavailable);
    unit[Setting::MaxTalkTime] = {ReadState::OutOfRange, 90, 90};
    const unit::UnitProfile profile = unit::ProfileOf(unit);
    // The outer parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ(profile.values, (Profile({3, -20, std::nullopt, -20, -10, std::nullopt}).values));
    // The identity word is written as four hex digits with leading zeros, so 0x0205 becomes 0205.
    EXPECT_EQ(profile.unitVersion, "0205");
}

// This line follows each write to 0010 in the expected steps. It has to agree with the default
// command key that the plans here are built with.
const std::string kKey = "ws 0012 A5C3";

TEST(ProfileApply, OnlyWhatDiffersIsSentInATechniciansOrderEachWithItsReadBack) {
    unit::UnitReading unit = Unit();
    unit[Setting::PassengerSpeaker] = State(ReadState::NoVolumesInMode);
    unit[Setting::MaxTalkTime] = {ReadState::OutOfRange, 90, 90};
    // Against the unit above, handsets go from 3 to 1, the driver's handset from -10 to -40, the
    // passenger's handset from -10 to 6 and talk time from 90 s to 30 minutes. The driver's
    // speaker already matches, and the passenger's speaker cannot be set in this mode, so neither
    // gets a step.
    unit::ApplyPlan plan(unit, Profile({1, -20, -40, 0, 6, 30}), p::kDefaultCommandKey, true);
    struct Step {
        Setting setting;
        p::Lines lines;
        std::string readBack;
    };
    // Volumes are written as a signed byte in a word: 256 - 40 = 216, which is 0x00D8. Thirty
    // minutes go out as 1800 s, which is 0x0708. The handsets step already holds its read line
    // among its own lines, while the other steps name a read-back that is not among theirs.
    const Step expected[] = {
        {Setting::Handsets, {"ws 005E 0001", "rs 005E"}, "rs 005E"},
        {Setting::DriverHandset, {"w1 0238 00D8", "ws 0010 0006", kKey}, "r1 0238"},
        {Setting::PassengerHandset, {"w2 0238 0006", "ws 0010 0006", kKey}, "r2 0238"},
        {Setting::MaxTalkTime, {"ws 005F 0708"}, "rs 005F"},
    };
    // This has to stop the test on a mismatch, since the loop below indexes the steps by the
    // expected count.
    ASSERT_EQ(plan.Steps().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.Steps()[i].setting, expected[i].setting);
        EXPECT_EQ(plan.Steps()[i].lines, expected[i].lines);
        EXPECT_EQ(plan.Steps()[i].readBack, expected[i].readBack);
    }
    // Results are indexed by setting and steps by their place in the plan. Settings without a step
    // therefore have an outcome at once, before anything is recorded.
    const auto& results = plan.Results();
    EXPECT_EQ(results[1].outcome, ApplyOutcome::AlreadyEqual);
    EXPECT_EQ(results[3].outcome, ApplyOutcome::NotApplicable);
    EXPECT_EQ(results[0].outcome, ApplyOutcome::NotDone) << "until its step is recorded";
    EXPECT_FALSE(plan.StoreLines()) << "nothing is stored before every step is set";
}

TEST(ProfileApply, EachStepComesOutAsItsAnswersSayAndTheStoreOnlyWhenAllAreSet) {
    const auto rs = p::ResponsePrefix::Rs;
    const auto r1 = p::ResponsePrefix::R1;
    struct Case {
        const char* name;
        bool store;
        // The answers to the two steps (handsets to DRIVER, driver's speaker to -40 dB).
        bool handsetsTaken;
        std::optional<p::ResponseLine> handsetsBack;
        bool volumeTaken;
        std::optional<p::ResponseLine> volumeBack;
        ApplyOutcome handsets;
        ApplyOutcome volume;
        // What the unit holds after the step, taken from the read-back even when the step was
        // refused. Without a read-back it stays a default reading.
        unit::Reading volumeKept;
        // True only where a store was asked for and both steps came out as Set.
        bool storeSent;
        // Three answers are possible: true is stored, false is refused, and nullopt means no
        // answer came, which leaves the store NotDone.
        std::optional<bool> storeTaken;
        unit::StoreOutcome storeOutcome;
        bool allAsAsked;
        // A missing answer makes a run unfinished; a refusal does not, because the unit has then
        // said what it will do.
        bool unfinished;
    };
    const auto handsetsSet = Answer(rs, 0x005E, 1);
    // The wanted volume is -40, raw 0x00D8. Reading back 0x00DA gives -38, so the step is refused
    // although its lines were taken; 0x00EC is the old -20. No read-back gives NotDone instead of
    // Refused. A store that was asked for but blocked by a step is Skipped, and one never asked
    // for stays NotAsked.
    const Case cases[] = {
        {"both set, stored",
         true,
         true,
         handsetsSet,
         true,
         Answer(r1, 0x023A, 0x00D8),
         ApplyOutcome::Set,
         ApplyOutcome::Set,
         {ReadState::Read, -40, 0x00D8},
         true,
         true,
         unit::StoreOutcome::Stored,
         true,
         false},
        {"both set, no store asked",
         false,
         true,
         handsetsSet,
         true,
         Answer(r1, 0x023A, 0x00D8),
         ApplyOutcome::Set,
         ApplyOutcome::Set,
         {ReadState::Read, -40, 0x00D8},
         false,
         std::nullopt,
         unit::StoreOutcome::NotAsked,
         true,
         false},
        {"the store refused",
         true,
         true,
         handsetsSet,
         true,
         Answer(r1, 0x023A, 0x00D8),
         ApplyOutcome::Set,
         ApplyOutcome::Set,
         {ReadState::Read, -40, 0x00D8},
         true,
         false,
         unit::StoreOutcome::Refused,
         false,
         false},
        {"the store unanswered",
         true,
         true,
         handsetsSet,
         true,
         Answer(r1, 0x023A, 0x00D8),
         ApplyOutcome::Set,
         ApplyOutcome::Set,
         {ReadState::Read, -40, 0x00D8},
         true,
         std::nullopt,
         unit::StoreOutcome::NotDone,
         false,
         true},
        {"a write answered Err, the old value kept",
         true,
         true,
         handsetsSet,
         false,
         Answer(r1, 0x023A, 0x00EC),
         ApplyOutcome::Set,
         ApplyOutcome::Refused,
         {ReadState::Read, -20, 0x00EC},
         false,
         std::nullopt,
         unit::StoreOutcome::Skipped,
         false,
         false},
        {"an Err among the lines, though the register reads as asked",
         true,
         true,
         handsetsSet,
         false,
         Answer(r1, 0x023A, 0x00D8),
         ApplyOutcome::Set,
         ApplyOutcome::Refused,
         {ReadState::Read, -40, 0x00D8},
         false,
         std::nullopt,
         unit::StoreOutcome::Skipped,
         false,
         false},
        {"taken, but another value reads back",
         true,
         true,
         handsetsSet,
         true,
         Answer(r1, 0x023A, 0x00DA),
         ApplyOutcome::Set,
         ApplyOutcome::Refused,
         {ReadState::Read, -38, 0x00DA},
         false,
         std::nullopt,
         unit::StoreOutcome::Skipped,
         false,
         false},
        {"the channel went away",
         false,
         true,
         handsetsSet,
         false,
         Answer(r1, 0x023A, 0x00A6),
         ApplyOutcome::Set,
         ApplyOutcome::Refused,
         {ReadState::Unavailable, 0, 0x00A6},
         false,
         std::nullopt,
         unit::StoreOutcome::NotAsked,
         false,
         false},
        {"the unit stopped answering after the handsets",
         true,
         true,
         handsetsSet,
         false,
         std::nullopt,
         ApplyOutcome::Set,
         ApplyOutcome::NotDone,
         {},
         false,
         std::nullopt,
         unit::StoreOutcome::Skipped,
         false,
         true},
        {"the unit stopped answering at once",
         true,
         false,
         std::nullopt,
         false,
         std::nullopt,
         ApplyOutcome::NotDone,
         ApplyOutcome::NotDone,
         {},
         false,
         std::nullopt,
         unit::StoreOutcome::Skipped,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just two settings differ from the unit: handsets 3 to 1 and the driver's speaker -20 to
        // -40. Two are left out of the profile, and the passenger's speaker and the talk time
        // already match.
        unit::ApplyPlan plan(Unit(), Profile({1, -40, std::nullopt, -20, std::nullopt, 10}),
                             p::kDefaultCommandKey, c.store);
        ASSERT_EQ(plan.Steps().size(), 2U);
        // The first argument is the step's place in the plan, not the setting. The two happen to
        // agree here, as the steps belong to settings 0 and 1.
        plan.Record(0, c.handsetsTaken, c.handsetsBack);
        plan.Record(1, c.volumeTaken, c.volumeBack);
        // Asked after both steps are recorded, since an unrecorded step would hold the store back.
        const auto store = plan.StoreLines();
        EXPECT_EQ(store.has_value(), c.storeSent);
        if (store) {
            EXPECT_EQ(*store, (p::Lines{"ws 0010 0001", kKey}));
            plan.RecordStore(c.storeTaken);
        }
        const auto& results = plan.Results();
        EXPECT_EQ(results[0].outcome, c.handsets);
        EXPECT_EQ(results[1].outcome, c.volume);
        EXPECT_EQ(results[1].kept, c.volumeKept);
        EXPECT_EQ(results[2].outcome, ApplyOutcome::NotInProfile);
        EXPECT_EQ(results[3].outcome, ApplyOutcome::AlreadyEqual);
        EXPECT_EQ(results[5].outcome, ApplyOutcome::AlreadyEqual);
        EXPECT_EQ(plan.Store(), c.storeOutcome);
        EXPECT_EQ(plan.AllAsAsked(), c.allAsAsked);
        EXPECT_EQ(plan.Unfinished(), c.unfinished);
    }
}

// Without a current value there is nothing to compare, so no write is planned and the reason for
// the missing value becomes the outcome: no answer is NotDone, a refused read is Refused, and a
// missing channel is NotApplicable.
TEST(ProfileApply, AUnitThatGaveNoValueGetsNoLine) {
    unit::UnitReading unit = Unit();
    unit[Setting::Handsets] = State(ReadState::NoAnswer);
    unit[Setting::DriverSpeaker] = {ReadState::Refused, 0, 3};
    unit[Setting::DriverHandset] = State(ReadState::Unavailable);
    unit::ApplyPlan plan(unit, Profile({0, 0, 0, std::nullopt, std::nullopt, std::nullopt}),
                         p::kDefaultCommandKey, true);
    EXPECT_TRUE(plan.Steps().empty());
    EXPECT_EQ(plan.Results()[0].outcome, ApplyOutcome::NotDone);
    EXPECT_EQ(plan.Results()[1].outcome, ApplyOutcome::Refused);
    EXPECT_EQ(plan.Results()[2].outcome, ApplyOutcome::NotApplicable);
    // Having no steps is not enough for a store. Here settings the profile asks for are not known
    // to be in place, unlike in the equal plan below.
    EXPECT_FALSE(plan.StoreLines());
    EXPECT_FALSE(plan.AllAsAsked());
    EXPECT_TRUE(plan.Unfinished());

    unit::ApplyPlan equal(Unit(), Profile({3, -20, -10, -20, -10, 10}), p::kDefaultCommandKey,
                          true);
    EXPECT_TRUE(equal.Steps().empty());
    EXPECT_TRUE(equal.StoreLines()) << "settings already equal may still wait to be stored";
}

}  // namespace
}  // namespace kabinvox::testing
