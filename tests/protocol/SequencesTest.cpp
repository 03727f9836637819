/*
 * Checks that the sequence builders return the expected wire lines in the expected order. A table
 * row holds a finished builder result beside its expected lines, and one parameterised body
 * compares the two for both tables. The builders therefore run while the framework registers the
 * cases, before any test body starts. No port is involved. The range check for the talk time
 * stands apart, with its own loop.
 */
#include "protocol/Sequences.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/WireLines.h"

namespace kabinvox::protocol {
namespace {

struct SequenceCase {
    const char* name;
    // The builder's result comes before the expectation; both have one type, so a swapped pair
    // would still compile and only mislabel a failure.
    Lines lines;
    Lines expected;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

// Names must be unique within an instantiation and free of spaces and punctuation, or the
// framework stops at start-up.
std::string CaseName(const ::testing::TestParamInfo<SequenceCase>& param) {
    return param.param.name;
}

class Sequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Sequence, SendsItsLinesInOrder) { EXPECT_EQ(GetParam().lines, GetParam().expected); }

using testing::Join;
using testing::kMeterReads;
using testing::kPollReads;
using testing::kRefreshReads;

// The first flag adds the meter reads, the second the refresh reads, both behind the poll reads.
INSTANTIATE_TEST_SUITE_P(
    Poll, Sequence,
    ::testing::Values(
        SequenceCase{"Plain", PollLines(false, false), kPollReads},
        SequenceCase{"WithMeter", PollLines(true, false), Join({kPollReads, kMeterReads})},
        SequenceCase{"WithRefresh", PollLines(false, true), Join({kPollReads, kRefreshReads})},
        SequenceCase{"MeterBeforeRefresh", PollLines(true, true),
                     Join({kPollReads, kMeterReads, kRefreshReads})}),
    CaseName);

// The key ends the volume, mute and store sequences but is the second line of the meter start.
// Volume and mute write their own value before the 0010 and 0012 pair. Maximum talk time goes out
// in seconds: 30 * 60 = 1800, or 0708. The preset for 10 is 10 * 60 - 5 = 595, or 0253. Handset
// presence uses bit 0 for the driver and bit 1 for the passenger, then reads the register back.
INSTANTIATE_TEST_SUITE_P(
    Operations, Sequence,
    ::testing::Values(
        SequenceCase{"Connect", ConnectLines(), {"rs 0004"}},
        SequenceCase{"MeterStart",
                     MeterStartLines(0xA5C3),
                     {"ws 0010 0004", "ws 0012 A5C3", "ws 0005 0000", "w1 0E00 0006",
                      "w1 0E02 000B", "w2 0E00 0006", "w2 0E02 000B"}},
        SequenceCase{"MeterStartWithOtherKey",
                     MeterStartLines(0x0001),
                     {"ws 0010 0004", "ws 0012 0001", "ws 0005 0000", "w1 0E00 0006",
                      "w1 0E02 000B", "w2 0E00 0006", "w2 0E02 000B"}},
        SequenceCase{"MeterStop", MeterStopLines(), {"ws 0005 0001"}},
        SequenceCase{"DriverSpeakerVolume",
                     VolumeLines(Channel::DriverSpeaker, 60, 0xA5C3),
                     {"w1 023A 00E2", "ws 0010 0006", "ws 0012 A5C3"}},
        SequenceCase{"PassengerHandsetVolume",
                     VolumeLines(Channel::PassengerHandset, 96, 0xBEEF),
                     {"w2 0238 0006", "ws 0010 0006", "ws 0012 BEEF"}},
        SequenceCase{"MuteSeenOn",
                     MuteLines(true, 0xA5C3),
                     {"ws 0011 0001", "ws 0010 0008", "ws 0012 A5C3"}},
        SequenceCase{"MuteSeenOff",
                     MuteLines(false, 0x1234),
                     {"ws 0011 0000", "ws 0010 0008", "ws 0012 1234"}},
        SequenceCase{"Store", StoreLines(0xA5C3), {"ws 0010 0001", "ws 0012 A5C3"}},
        SequenceCase{"MaxTalkTimeLowest", MaxTalkTimeLines(1), {"ws 005F 003C"}},
        SequenceCase{"MaxTalkTimeHighest", MaxTalkTimeLines(30), {"ws 005F 0708"}},
        SequenceCase{"TalkTimerPreset", TalkTimerPresetLines(10), {"ws 000F 0253"}},
        SequenceCase{"TalkTimerReset", TalkTimerResetLines(), {"ws 000F 0000"}},
        SequenceCase{"OverloadReset", OverloadResetLines(), {"ws 001A 0000"}},
        SequenceCase{"NoHandsets", HandsetPresenceLines(false, false), {"ws 005E 0000", "rs 005E"}},
        SequenceCase{
            "DriverHandsetOnly", HandsetPresenceLines(true, false), {"ws 005E 0001", "rs 005E"}},
        SequenceCase{
            "PassengerHandsetOnly", HandsetPresenceLines(false, true), {"ws 005E 0002", "rs 005E"}},
        SequenceCase{
            "BothHandsets", HandsetPresenceLines(true, true), {"ws 005E 0003", "rs 005E"}}),
    CaseName);

TEST(MaxTalkTime, TakesOneToThirtyMinutes) {
    struct Case {
        std::int32_t minutes;
        bool taken;
    };
    // Both limits are tested with their neighbours: 0 and 31 fail, 1 and 30 pass. The signed type
    // lets -1 arrive as a negative number.
    const Case cases[] = {{-1, false}, {0, false}, {1, true},   {2, true},
                          {29, true},  {30, true}, {31, false}, {68, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(IsMaxTalkTimeMinutes(c.minutes), c.taken);
    }
}

}  // namespace
}  // namespace kabinvox::protocol
