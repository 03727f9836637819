/*
 * Builds command lines for the system unit and the two stations and compares each with its exact
 * expected text, so a change in spacing, digit case or padding shows up as a failure. Each test
 * walks a table of cases, with the expected text as trace so that a failing row can be found.
 * Registers and values are written as upper-case hex. The last test covers the hex formatter by
 * itself, including negatives and the padding that the talk-timer cases also show.
 */
#include "protocol/Protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kabinvox::protocol {
namespace {

TEST(CommandText, ReadAndWriteLinesHaveTheirFixedLayout) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case reads[] = {
        {ReadCommand(Unit::System, sysreg::kMode), "rs 0000"},
        {ReadCommand(Unit::System, sysreg::kMaxTalkTime), "rs 005F"},
        {ReadCommand(Unit::Station1, stationreg::kLevelHigh), "r1 0E80"},
        {ReadCommand(Unit::Station2, stationreg::kSpeakerVolume), "r2 023A"},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.text, c.expected);
        EXPECT_EQ(c.text.size(), 7U);
    }
    // A write line is a two-character prefix, a space, four address digits, a space and four value
    // digits, which makes the 12 characters checked below. The last row fills both fields with
    // letters and the largest 16-bit value.
    const Case writes[] = {
        {WriteCommand(Unit::System, sysreg::kOverload, 0), "ws 001A 0000"},
        {WriteCommand(Unit::System, sysreg::kMeterControl, kMeterOff), "ws 0005 0001"},
        {WriteCommand(Unit::Station2, stationreg::kMeterSetupB, kMeterSetupBValue), "w2 0E02 000B"},
        {WriteCommand(Unit::Station1, 0xABCD, 0xFFFF), "w1 ABCD FFFF"},
    };
    for (const Case& c : writes) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.text, c.expected);
        EXPECT_EQ(c.text.size(), 12U);
    }
}

TEST(CommandText, ControllerCommandIsTheCodeThenTheKey) {
    struct Case {
        CommandCode code;
        std::uint16_t key;
        std::string first;
        std::string second;
    };
    const Case cases[] = {
        {CommandCode::Store, 0x1234, "ws 0010 0001", "ws 0012 1234"},
        {CommandCode::StartMeter, 0x0001, "ws 0010 0004", "ws 0012 0001"},
        {CommandCode::ApplyVolume, 0x0000, "ws 0010 0006", "ws 0012 0000"},
        {CommandCode::ApplyMute, 0xBEEF, "ws 0010 0008", "ws 0012 BEEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        // The result is an ordered pair: the code goes to register 0010 first and the key to 0012
        // second. For Store with key 0x1234 that gives "ws 0010 0001", then "ws 0012 1234".
        const auto lines = ControllerCommand(c.code, c.key);
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(lines[1], c.second);
    }
}

TEST(CommandText, TalkTimeWritesCarryMinutesInSeconds) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The maximum is minutes times 60: 10 gives 600, or 0258. The preset is five seconds less: 10
    // gives 595, or 0253. The preset's text has a fixed 0 before at least three digits, so 68
    // minutes (4075, FEB) is the last value that still makes four.
    const Case cases[] = {
        {MaxTalkTimeWrite(1), "ws 005F 003C"},
        {MaxTalkTimeWrite(10), "ws 005F 0258"},
        {MaxTalkTimeWrite(30), "ws 005F 0708"},
        {TalkTimerPresetWrite(10), "ws 000F 0253"},
        {TalkTimerPresetWrite(1), "ws 000F 0037"},
        {TalkTimerPresetWrite(30), "ws 000F 0703"},
        // Outside 1..68 the digits no longer fit three: two's complement, or a fourth digit.
        {TalkTimerPresetWrite(0), "ws 000F 0FFFFFFFB"},
        {TalkTimerPresetWrite(69), "ws 000F 01027"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(CommandText, VolumeWriteCarriesTheLevelByte) {
    struct Case {
        Channel channel;
        int position;
        std::string expected;
    };
    // The level is the position minus 90, sent as a two's complement byte under a zero high byte.
    // Position 50 gives -40, which is D8, and 96 gives 6. Position 90 is level zero.
    const Case cases[] = {
        {Channel::DriverSpeaker, 50, "w1 023A 00D8"},
        {Channel::DriverSpeaker, 60, "w1 023A 00E2"},
        {Channel::DriverHandset, 61, "w1 0238 00E3"},
        {Channel::PassengerSpeaker, 89, "w2 023A 00FF"},
        {Channel::PassengerSpeaker, 90, "w2 023A 0000"},
        {Channel::PassengerHandset, 96, "w2 0238 0006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The channel decides both the unit, seen as w1 or w2, and the address, so speaker and
        // handset of one station differ only in the register.
        const ChannelRegister& reg = RegisterOf(c.channel);
        EXPECT_EQ(VolumeWrite(reg.unit, reg.address, c.position), c.expected);
    }
}

TEST(CommandText, HexAtLeastFillsAndWritesNegativesAsTwosComplement) {
    struct Case {
        std::int64_t value;
        int minDigits;
        std::string expected;
    };
    // The minimum only pads and never cuts: 0xABC with a minimum of 2 keeps three digits. A
    // negative value becomes its 32-bit pattern, although the value is held in 64 bits, and zeros
    // are then added: -1 with a minimum of 10 gives 00FFFFFFFF.
    const Case cases[] = {
        {0, 0, "0"},
        {0, 4, "0000"},
        {0xABC, 2, "ABC"},
        {0x3C, 3, "03C"},
        {-1, 2, "FFFFFFFF"},
        {-5, 3, "FFFFFFFB"},
        {-40, 2, "FFFFFFD8"},
        {std::numeric_limits<std::int32_t>::min(), 3, "80000000"},
        {-1, 10, "00FFFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " min " + std::to_string(c.minDigits));
        EXPECT_EQ(HexAtLeast(c.value, c.minDigits), c.expected);
    }
}

}  // namespace
}  // namespace kabinvox::protocol
