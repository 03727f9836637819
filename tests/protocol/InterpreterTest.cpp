/*
 * Feeds single register answers to the interpreter and compares the calls it makes on a recording
 * view, in order, with the expected list. Mode, status and level words persist between answers in
 * a cache and a level array that the fixture owns, so the outcome of an answer can depend on those
 * fed before it. Tests that need a clean start within a loop reset these members themselves. The
 * pure conversions to text, position and decibels are also checked directly, and the last tests
 * hold HasRule to what the interpreter really does.
 */
#include "protocol/Interpreter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "protocol/ResponseText.h"
#include "tests/support/RecordingView.h"

namespace kabinvox::protocol {
namespace {

using kabinvox::testing::Calls;
using kabinvox::testing::Flag;
using kabinvox::testing::Name;
using kabinvox::testing::RecordingView;

// One connection's caches and the program's levels, fresh for each test.
class InterpreterTest : public ::testing::Test {
  protected:
    // The calls that one answer makes, and its request for the refresh.
    Calls Feed(ResponsePrefix prefix, std::uint16_t address, std::uint16_t value) {
        // The view collects calls until it is cleared, so without this the result would also hold
        // the calls of earlier answers.
        view_.calls.clear();
        // The returned flag is recorded as one more call at the end, which lets a test compare the
        // request for a refresh together with the view's calls.
        if (InterpretResponse({prefix, address, value}, cache_, levels_, view_))
            view_.calls.push_back("RequestRefresh()");
        return view_.calls;
    }
    Calls FeedSystem(std::uint16_t address, std::uint16_t value) {
        return Feed(ResponsePrefix::Rs, address, value);
    }

    ModeCache cache_;
    // The braces set both stations' levels to zero, the starting point that several tests check
    // against.
    Levels levels_{};
    RecordingView view_;
};

TEST_F(InterpreterTest, TalkTimeShowsMinutesAndTwoDigitSeconds) {
    struct Case {
        std::uint16_t seconds;
        std::string text;
    };
    // Minutes are not split into hours, and only the seconds are padded: 65535 is 1092 times 60
    // plus 15, so it reads 1092:15.
    const Case cases[] = {
        {0, "0:00"},  {9, "0:09"},     {10, "0:10"},    {59, "0:59"},       {60, "1:00"},
        {90, "1:30"}, {3599, "59:59"}, {3600, "60:00"}, {65535, "1092:15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TalkTimeText(c.seconds), c.text);
        EXPECT_EQ(FeedSystem(sysreg::kTalkTime, c.seconds),
                  Calls{"SetTalkTime(\"" + c.text + "\")"});
    }
}

TEST_F(InterpreterTest, MaximumTalkTimeShowsWholeMinutes) {
    struct Case {
        std::uint16_t seconds;
        std::string minutes;
    };
    // The division drops the rest instead of rounding: 90 seconds show 1 and 59 show 0.
    const Case cases[] = {{1800, "30"}, {90, "1"}, {59, "0"}, {0, "0"}, {65535, "1092"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FeedSystem(sysreg::kMaxTalkTime, c.seconds),
                  Calls{"SetMaxTalkTime(\"" + c.minutes + "\")"});
    }
}

TEST_F(InterpreterTest, InputsLightOnlyBitsZeroFourEightAndTwelve) {
    struct Case {
        std::uint16_t value;
        bool passengerHandset, passengerButton, driverHandset, driverButton;
    };
    // Bit 0 is the passenger handset, bit 4 the driver handset, bit 8 the passenger button and bit
    // 12 the driver button. 0xEEEE sets exactly the other bits and must light nothing. All four
    // calls are made for each answer, also for the inputs that are off.
    const Case cases[] = {
        {0x1111, true, true, true, true},     {0x0000, false, false, false, false},
        {0xEEEE, false, false, false, false}, {0x0001, true, false, false, false},
        {0x0100, false, true, false, false},  {0x0010, false, false, true, false},
        {0x1000, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FeedSystem(sysreg::kInputs, c.value),
                  (Calls{"SetHandsetIndicator(Passenger," + Flag(c.passengerHandset) + ")",
                         "SetCallIndicator(Passenger," + Flag(c.passengerButton) + ")",
                         "SetHandsetIndicator(Driver," + Flag(c.driverHandset) + ")",
                         "SetCallIndicator(Driver," + Flag(c.driverButton) + ")"}));
    }
}

// Unlike mode and status, this answer is not compared with an earlier one, so the same value
// repeats the call. 0xFFFE has all bits but bit 0 set and still means false.
TEST_F(InterpreterTest, OverloadFollowsBitZeroEveryTime) {
    EXPECT_EQ(FeedSystem(sysreg::kOverload, 0x0001), Calls{"SetOverload(true)"});
    EXPECT_EQ(FeedSystem(sysreg::kOverload, 0x0001), Calls{"SetOverload(true)"});
    EXPECT_EQ(FeedSystem(sysreg::kOverload, 0xFFFE), Calls{"SetOverload(false)"});
}

TEST_F(InterpreterTest, HandsetPresenceSetsDriverThenPassenger) {
    // Two bits give four combinations: bit 0 is the driver and bit 1 the passenger. The driver's
    // call comes first here, while the inputs answer starts with the passenger.
    for (std::uint16_t value = 0; value <= 3; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FeedSystem(sysreg::kHandsetPresence, value),
                  (Calls{"SetHandsetPresence(Driver," + Flag((value & 1) != 0) + ")",
                         "SetHandsetPresence(Passenger," + Flag((value & 2) != 0) + ")"}));
    }
}

TEST_F(InterpreterTest, ModeAndStatusApplyOnlyChanges) {
    struct Step {
        std::uint16_t address;
        std::uint16_t value;
        Calls calls;
    };
    struct Script {
        const char* name;
        std::vector<Step> steps;
    };
    // The cache starts with mode 100 and status 0, and an equal value makes no calls. In a new
    // status, bit 0 selects item 9, or the last mode when clear, and bit 1 sets the mute
    // indicator. Only a mode change asks for a refresh. In the script with a mode change during
    // power saving, mode 2 is stored while the status is 3, so status 0 later selects 2 again.
    const Script scripts[] = {
        {"the same mode twice applies once",
         {{sysreg::kMode, 3, {"SelectMode(3)", "RequestRefresh()"}}, {sysreg::kMode, 3, {}}}},
        {"a first mode of 100 equals the initial cache",
         {{sysreg::kMode, 100, {}}, {sysreg::kMode, 0, {"SelectMode(0)", "RequestRefresh()"}}}},
        {"a first status of 0 changes nothing", {{sysreg::kStatus, 0, {}}}},
        {"power saving before any mode",
         {{sysreg::kStatus, 1, {"SelectMode(9)", "SetMuteIndicator(false)"}}}},
        {"status without power saving before any mode selects the blank item 100",
         {{sysreg::kStatus, 2, {"SelectMode(100)", "SetMuteIndicator(true)"}}}},
        {"a mode change during power saving shows the new mode until the status changes",
         {{sysreg::kStatus, 3, {"SelectMode(9)", "SetMuteIndicator(true)"}},
          {sysreg::kMode, 2, {"SelectMode(2)", "RequestRefresh()"}},
          {sysreg::kStatus, 3, {}},
          {sysreg::kStatus, 0, {"SelectMode(2)", "SetMuteIndicator(false)"}}}},
        {"a change in bits without a rule still counts as a new status",
         {{sysreg::kMode, 4, {"SelectMode(4)", "RequestRefresh()"}},
          {sysreg::kStatus, 4, {"SelectMode(4)", "SetMuteIndicator(false)"}},
          {sysreg::kStatus, 4, {}}}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        // Steps within a script build on each other, but each script assumes the starting cache.
        cache_ = ModeCache{};
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = script.steps[i];
            EXPECT_EQ(FeedSystem(step.address, step.value), step.calls);
        }
    }
}

// How one channel's volume answer arrives.
struct VolumeRoute {
    Channel channel;
    ResponsePrefix prefix;
    std::uint16_t address;
    // Matters only when the volume is unavailable: a handset's readout is then disabled as well, a
    // speaker's is only emptied.
    bool handset;
};
// Both stations use the same two register addresses, so only the prefix tells driver from
// passenger.
constexpr VolumeRoute kVolumeRoutes[] = {
    {Channel::DriverSpeaker, ResponsePrefix::R1, stationreg::kSpeakerVolume, false},
    {Channel::DriverHandset, ResponsePrefix::R1, stationreg::kHandsetVolume, true},
    {Channel::PassengerSpeaker, ResponsePrefix::R2, stationreg::kSpeakerVolume, false},
    {Channel::PassengerHandset, ResponsePrefix::R2, stationreg::kHandsetVolume, true},
};

// The three controls are enabled before they receive their values, and the comparison of call
// lists makes this order binding.
Calls Available(Channel channel, const std::string& text, int position) {
    const std::string c = Name(channel);
    return {"SetReadoutEnabled(" + c + ",true)",
            "SetSliderEnabled(" + c + ",true)",
            "SetStepperEnabled(" + c + ",true)",
            "SetReadout(" + c + ",\"" + text + "\")",
            "MoveSlider(" + c + "," + std::to_string(position) + ")",
            "SetStepper(" + c + "," + std::to_string(position) + ")"};
}

Calls Unavailable(Channel channel, bool handset) {
    const std::string c = Name(channel);
    // Slider and stepper are put at 1 before they are disabled. Position 1 is the level -89, one
    // above the -90 that marks a volume as unavailable.
    Calls calls = {"MoveSlider(" + c + ",1)", "SetSliderEnabled(" + c + ",false)",
                   "SetStepper(" + c + ",1)", "SetStepperEnabled(" + c + ",false)",
                   "SetReadout(" + c + ",\"\")"};
    if (handset) calls.push_back("SetReadoutEnabled(" + c + ",false)");
    return calls;
}

TEST_F(InterpreterTest, VolumeShowsTheLowByteAndLeavesClampingToTheSlider) {
    struct Case {
        std::uint16_t value;
        std::string text;
        int position;
    };
    // The low byte is a signed level, and the position is that level plus 90 kept to one byte.
    // 0xE2 is -30 and gives 60. 0xA5 is -91, so the sum -1 wraps to 255, and 0x80 gives -38, which
    // wraps to 218. These positions reach the view unclamped.
    const Case cases[] = {
        {0x00E2, "-30", 60},
        {0x0006, "6", 96},
        {0x0000, "0", 90},
        {0x00FF, "-1", 89},
        {0x00D3, "-45", 45},
        {0x00A7, "-89", 1},
        {0x00A5, "-91", 255},
        {0x0080, "-128", 218},
        {0x0007, "7", 97},
        {0x007F, "127", 217},
        {0x12E2, "-30", 60},
        // The unavailable mark is in the low byte only.
        {0xA600, "0", 90},
    };
    // No mode yet in this connection: only mode 0 hides the volumes.
    ASSERT_NE(cache_.LastMode, kModeWaiting);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The two helpers take only the low byte, while the answer fed below keeps the full word,
        // so 0x12E2 must give the same result as 0x00E2.
        const auto b = static_cast<std::uint8_t>(c.value & 0xFF);
        EXPECT_EQ(VolumeByteText(b), c.text);
        EXPECT_EQ(VolumeBytePosition(b), c.position);
        for (const VolumeRoute& route : kVolumeRoutes) {
            SCOPED_TRACE(Name(route.channel));
            EXPECT_EQ(Feed(route.prefix, route.address, c.value),
                      Available(route.channel, c.text, c.position));
        }
    }
}

TEST_F(InterpreterTest, VolumeIsUnavailableAtMinus90) {
    // 0xA6 is -90 as a signed byte. The second value shows that the high byte does not hide the
    // mark.
    for (const std::uint16_t value : {std::uint16_t{0x00A6}, std::uint16_t{0x12A6}}) {
        SCOPED_TRACE(value);
        for (const VolumeRoute& route : kVolumeRoutes) {
            SCOPED_TRACE(Name(route.channel));
            EXPECT_EQ(Feed(route.prefix, route.address, value),
                      Unavailable(route.channel, route.handset));
        }
    }
}

TEST_F(InterpreterTest, VolumeIsUnavailableWhileWaitingAndReturnsAfterTheModeChanges) {
    // The calls made here are not checked. The answer is fed for its effect on the cached mode,
    // which the volume rule reads.
    FeedSystem(sysreg::kMode, kModeWaiting);
    for (const VolumeRoute& route : kVolumeRoutes) {
        SCOPED_TRACE(Name(route.channel));
        // 0xE2 is a normal level of -30, so only the waiting mode can make it unavailable.
        EXPECT_EQ(Feed(route.prefix, route.address, 0x00E2),
                  Unavailable(route.channel, route.handset));
    }
    // Leaving the waiting mode does not bring the volumes back by itself. The controls are enabled
    // when the next volume answer arrives.
    FeedSystem(sysreg::kMode, 1);
    EXPECT_EQ(Feed(ResponsePrefix::R1, stationreg::kSpeakerVolume, 0x00E2),
              Available(Channel::DriverSpeaker, "-30", 60));
}

TEST(VolumeText, PositionTextIsTheLevelInDecimal) {
    struct Case {
        int position;
        std::string text;
    };
    // The text is the position minus 90, the same relation that the volume write uses, and
    // positive levels carry no plus sign.
    const Case cases[] = {{50, "-40"}, {61, "-29"}, {89, "-1"}, {90, "0"}, {96, "6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(PositionText(c.position), c.text);
    }
}

TEST(LevelToDb, RoundsToTheNearestWholeDecibel) {
    struct Case {
        std::int32_t level;
        std::int32_t db;
    };
    // The result is ten times the decimal logarithm, rounded. 177 gives 22.48 and so 22, while 178
    // gives 22.50 and a little more, so 23. Zero and negative levels have no logarithm and give 0.
    const Case cases[] = {
        {std::numeric_limits<std::int32_t>::min(), 0},
        {-1, 0},
        {0, 0},
        {1, 0},
        {2, 3},
        {3, 5},
        {10, 10},
        {177, 22},
        {178, 23},
        {std::numeric_limits<std::int32_t>::max(), 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(LevelToDb(c.level), c.db);
    }
}

struct StationRoute {
    Station station;
    ResponsePrefix prefix;
};
// The station's value also serves as its index into the levels: driver 0, passenger 1.
constexpr StationRoute kStationRoutes[] = {{Station::Driver, ResponsePrefix::R1},
                                           {Station::Passenger, ResponsePrefix::R2}};

TEST_F(InterpreterTest, LevelCombinesTheHighAndLowWordsOfOneStation) {
    struct Case {
        std::uint16_t high;
        std::uint16_t low;
        std::int32_t level;
        std::int32_t db;
    };
    // The level is the high word times 65536, plus the low word, plus 1, in 32 bits. 0x0001 and
    // 0x0000 give 65537, or 48 dB. 0x7FFF and 0xFFFF pass the largest value and wrap to the
    // smallest, which shows 0 dB.
    const Case cases[] = {
        {0x0000, 0x0000, 1, 0},
        {0x0000, 0x0009, 10, 10},
        {0x0000, 0x0063, 100, 20},
        {0x0001, 0x0000, 65537, 48},
        {0x0F42, 0x3FFF, 256000000, 84},
        {0x7FFF, 0xFFFE, std::numeric_limits<std::int32_t>::max(), 93},
        {0x7FFF, 0xFFFF, std::numeric_limits<std::int32_t>::min(), 0},
        {0x8000, 0x0000, std::numeric_limits<std::int32_t>::min() + 1, 0},
        {0xFFFF, 0xFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.high) + "," + std::to_string(c.low));
        for (const StationRoute& route : kStationRoutes) {
            SCOPED_TRACE(Name(route.station));
            // The loop alternates between stations, so values left from the previous round would
            // break the check below that the other station stays at zero.
            levels_ = Levels{};
            const std::string s = Name(route.station);
            // The high word is only stored. Nothing is shown until the low word completes the
            // level, so the order of these two answers matters.
            EXPECT_EQ(Feed(route.prefix, stationreg::kLevelHigh, c.high), Calls{});
            EXPECT_EQ(Feed(route.prefix, stationreg::kLevelLow, c.low),
                      (Calls{"SetLevelFigure(" + s + ",\"" + std::to_string(c.db) + "\")",
                             "SetLevelBar(" + s + "," + std::to_string(c.db) + ")"}));
            const LevelState& own = levels_[static_cast<std::size_t>(route.station)];
            // LevelHigh first holds the high word and, after the low word, the whole combined
            // level. A later low word starts from that.
            EXPECT_EQ(own.LevelHigh, c.level);
            EXPECT_EQ(own.LevelDb, c.db);
            // With two stations at indexes 0 and 1, subtracting from 1 picks the other one.
            const LevelState& other = levels_[1 - static_cast<std::size_t>(route.station)];
            EXPECT_EQ(other.LevelHigh, 0);
            EXPECT_EQ(other.LevelDb, 0);
        }
    }
}

TEST_F(InterpreterTest, LowWordWithoutNewHighWordShiftsThePreviousLevel) {
    struct Step {
        std::uint16_t address;
        std::uint16_t value;
        std::int32_t levelHigh;
        const char* db;  // nullptr: the step shows nothing
    };
    // Each low word shifts whatever LevelHigh holds. After 10, a low word of 5 gives 655360 + 6 =
    // 655366, or 58 dB. A high word replaces the stored value unshifted, so 0x8000 is kept as
    // positive 32768. The next low word of 0 turns it into 0x80000001, which is negative, and one
    // more leaves 0x00010001.
    const Step steps[] = {
        {stationreg::kLevelHigh, 0x0000, 0, nullptr},
        {stationreg::kLevelLow, 0x0009, 10, "10"},
        {stationreg::kLevelLow, 0x0005, (10 << 16) + 5 + 1, "58"},
        // 0x000A0006 << 16 loses its 0x000A: only the low 32 bits count.
        {stationreg::kLevelLow, 0xFFFF, 0x00060000 + 0xFFFF + 1, "57"},
        {stationreg::kLevelHigh, 0x8000, 0x8000, nullptr},
        {stationreg::kLevelLow, 0x0000, std::numeric_limits<std::int32_t>::min() + 1, "0"},
        // A negative level shifts like any other.
        {stationreg::kLevelLow, 0x0000, 0x00010001, "48"},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const Step& step = steps[i];
        // A step that only stores a high word must make no calls at all, so its expected list is
        // empty.
        const Calls expected =
            step.db == nullptr ? Calls{}
                               : Calls{std::string("SetLevelFigure(Passenger,\"") + step.db + "\")",
                                       std::string("SetLevelBar(Passenger,") + step.db + ")"};
        EXPECT_EQ(Feed(ResponsePrefix::R2, step.address, step.value), expected);
        EXPECT_EQ(levels_[1].LevelHigh, step.levelHigh);
    }
    // All steps went to the passenger, so the driver's level must still be untouched.
    EXPECT_EQ(levels_[0].LevelHigh, 0);
}

TEST_F(InterpreterTest, LevelBarRegisterIsReadAsSigned16Bit) {
    struct Case {
        std::uint16_t value;
        int position;
    };
    // The sign comes from bit 15: 0xFFFF is -1 and 0x8000 is -32768. The value is passed to the
    // bar as it is, without a limit and without a figure.
    const Case cases[] = {{0xFFFF, -1}, {0x0032, 50}, {0x8000, -32768}, {0x7FFF, 32767}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (const StationRoute& route : kStationRoutes) {
            EXPECT_EQ(Feed(route.prefix, stationreg::kLevelBar, c.value),
                      Calls{"SetLevelBar(" + Name(route.station) + "," +
                            std::to_string(c.position) + ")"});
        }
    }
    // The bar register moves the bar directly and leaves the stored decibel value alone.
    EXPECT_EQ(levels_[0].LevelDb, 0);
    EXPECT_EQ(levels_[1].LevelDb, 0);
}

TEST_F(InterpreterTest, AnswersWithoutARuleChangeNothing) {
    // A rule needs the right prefix and address together. Write answers and errors have none even
    // for known registers, and neither do station registers under Rs or system registers under R1.
    // The values would cause a visible change if a rule did apply, such as mode 3 against the
    // initial 100.
    const ResponseLine lines[] = {
        {ResponsePrefix::Rf, sysreg::kMode, 3},
        {ResponsePrefix::Ws, sysreg::kMode, 3},
        {ResponsePrefix::Ws, sysreg::kStatus, 3},
        {ResponsePrefix::W1, stationreg::kLevelHigh, 0x1234},
        {ResponsePrefix::W1, stationreg::kLevelLow, 0x1234},
        {ResponsePrefix::W2, stationreg::kSpeakerVolume, 0x00E2},
        {ResponsePrefix::Wf, sysreg::kInputs, 0x1111},
        {ResponsePrefix::Err, sysreg::kTalkTime, 0x005A},
        {ResponsePrefix::Rs, sysreg::kIdentity, 0x1234},
        {ResponsePrefix::Rs, sysreg::kCommandKey, 0xA5C3},
        {ResponsePrefix::Rs, stationreg::kLevelBar, 0x0032},
        {ResponsePrefix::Rs, stationreg::kSpeakerVolume, 0x00E2},
        {ResponsePrefix::R1, sysreg::kMode, 3},
        {ResponsePrefix::R1, sysreg::kInputs, 0x1111},
        {ResponsePrefix::R2, stationreg::kMeterSetupA, 0x0006},
    };
    for (const ResponseLine& line : lines) {
        SCOPED_TRACE(ResponseText(line));
        EXPECT_FALSE(HasRule(line));
        EXPECT_EQ(Feed(line.prefix, line.address, line.value), Calls{});
        // Comparing with a fresh ModeCache avoids repeating its starting values here.
        EXPECT_EQ(cache_.LastMode, ModeCache{}.LastMode);
        EXPECT_EQ(cache_.LastStatus, ModeCache{}.LastStatus);
        for (const LevelState& level : levels_) {
            EXPECT_EQ(level.LevelHigh, 0);
            EXPECT_EQ(level.LevelDb, 0);
        }
    }
}

TEST_F(InterpreterTest, EveryAnswerSaidToHaveARuleChangesSomething) {
    // Values that differ from the fresh caches, so that mode and status apply.
    const ResponseLine lines[] = {
        {ResponsePrefix::Rs, sysreg::kMode, 3},
        {ResponsePrefix::Rs, sysreg::kStatus, 3},
        {ResponsePrefix::Rs, sysreg::kInputs, 0},
        {ResponsePrefix::Rs, sysreg::kTalkTime, 0},
        {ResponsePrefix::Rs, sysreg::kOverload, 0},
        {ResponsePrefix::Rs, sysreg::kMaxTalkTime, 0},
        {ResponsePrefix::Rs, sysreg::kHandsetPresence, 0},
        {ResponsePrefix::R1, stationreg::kLevelBar, 0},
        {ResponsePrefix::R1, stationreg::kLevelHigh, 7},
        {ResponsePrefix::R2, stationreg::kLevelLow, 0},
        {ResponsePrefix::R1, stationreg::kHandsetVolume, 0},
        {ResponsePrefix::R2, stationreg::kSpeakerVolume, 0},
    };
    for (const ResponseLine& line : lines) {
        SCOPED_TRACE(ResponseText(line));
        // A mode or status kept from an earlier line could hide a change, so each line starts from
        // the initial state.
        cache_ = ModeCache{};
        levels_ = Levels{};
        EXPECT_TRUE(HasRule(line));
        // A high word makes no call, so its effect shows only in LevelHigh. That line uses 7
        // because 0 would leave the level as it was and look like no change.
        const bool changed = [&] {
            const Calls calls = Feed(line.prefix, line.address, line.value);
            return !calls.empty() || levels_[0].LevelHigh != 0 || levels_[1].LevelHigh != 0;
        }();
        EXPECT_TRUE(changed);
    }
}

}  // namespace
}  // namespace kabinvox::protocol
