/*
 * Pins the protocol's text form in both directions: answers become text, and command lines become
 * fields. The tests climb from single hex digits to whole lines, then cover what a unit letter and
 * a register address stand for. Refused input is expected as an empty optional, which keeps a
 * parsed zero distinct from a failure. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "protocol/CommandText.h"
#include "protocol/HexDigits.h"
#include "protocol/ResponseText.h"

namespace kabinvox::protocol {
namespace {

// Codes from 128 up turn negative where char is signed, so the loop also covers a digit lookup
// that would go wrong on a negative char.
TEST(HexDigits, EachSetTakesItsDigitsOnly) {
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        SCOPED_TRACE("byte " + std::to_string(code));
        std::optional<std::uint8_t> upper;
        std::optional<std::uint8_t> either;
        // Decimal digits and capitals fill both expectations, small letters only the wider one,
        // and other bytes leave both empty: 'F' expects 15 twice, 'f' expects empty and 15.
        if (code >= '0' && code <= '9') upper = either = static_cast<std::uint8_t>(code - '0');
        if (code >= 'A' && code <= 'F') upper = either = static_cast<std::uint8_t>(code - 'A' + 10);
        if (code >= 'a' && code <= 'f') either = static_cast<std::uint8_t>(code - 'a' + 10);
        EXPECT_EQ(HexDigitValue(c, HexLetters::Upper), upper);
        EXPECT_EQ(HexDigitValue(c, HexLetters::Either), either);
    }
}

TEST(HexDigits, FourDigitsExactly) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> upper;
        std::optional<std::uint16_t> either;
    };
    // One small letter is enough for Upper to refuse a5C3, while Either gives 0xA5C3. A sign or a
    // leading space is refused although strtol would take it, and three or five digits are not
    // padded or cut.
    const Case cases[] = {
        {"0000", 0x0000, 0x0000},
        {"A5C3", 0xA5C3, 0xA5C3},
        {"FFFF", 0xFFFF, 0xFFFF},
        {"0e80", std::nullopt, 0x0E80},
        {"a5C3", std::nullopt, 0xA5C3},
        {"", std::nullopt, std::nullopt},
        {"123", std::nullopt, std::nullopt},
        {"12345", std::nullopt, std::nullopt},
        {" 123", std::nullopt, std::nullopt},
        {"12G4", std::nullopt, std::nullopt},
        {"-123", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseHex4(c.text, HexLetters::Upper), c.upper);
        EXPECT_EQ(ParseHex4(c.text, HexLetters::Either), c.either);
    }
}

TEST(ResponseText, HasTheUnitsLayout) {
    struct Case {
        ResponseLine line;
        const char* text;
    };
    // Numbers are padded to four capital hex digits. Err differs from the other prefixes in having
    // no angle bracket before the space.
    const Case cases[] = {
        {{ResponsePrefix::Rs, 0x000F, 0x0258}, "rs> 000F: 0258"},
        {{ResponsePrefix::R1, 0x023A, 0x00E2}, "r1> 023A: 00E2"},
        {{ResponsePrefix::W2, 0x0E80, 0x0000}, "w2> 0E80: 0000"},
        {{ResponsePrefix::Wf, 0xFFFF, 0xFFFF}, "wf> FFFF: FFFF"},
        {{ResponsePrefix::Err, 0x0000, 0x0001}, "Err 0000: 0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ResponseText(c.line), c.text);
        // The wire form adds one carriage return and no line feed.
        EXPECT_EQ(ResponseWire(c.line), std::string(c.text) + "\r");
    }
}

TEST(CommandText, ParsesReadsAndWritesAsTheUnitDoes) {
    struct Case {
        const char* line;
        std::optional<CommandLine> command;
    };
    // A read has 7 characters and parses with value 0; a write has 12 and must bring its value.
    // Spacing is exact, so a doubled or trailing space is refused.
    const Case cases[] = {
        {"rs 0000", CommandLine{Operation::Read, 's', 0x0000, 0}},
        {"r1 0E80", CommandLine{Operation::Read, '1', 0x0E80, 0}},
        {"w2 023A 00E2", CommandLine{Operation::Write, '2', 0x023A, 0x00E2}},
        {"ws 0012 A5C3", CommandLine{Operation::Write, 's', 0x0012, 0xA5C3}},
        // The letter is read as written: which units exist is the unit's question.
        {"rz 0000", CommandLine{Operation::Read, 'z', 0x0000, 0}},
        {"", std::nullopt},
        {"rs 000", std::nullopt},
        {"rs  0000", std::nullopt},
        {"rs 0000 ", std::nullopt},
        {"rs 000f", std::nullopt},
        {"rs 0000 0001", std::nullopt},
        {"ws 0000", std::nullopt},
        {"ws 0000 001", std::nullopt},
        {"ws 0000  0001", std::nullopt},
        {"ws 0000 00g1", std::nullopt},
        {"xs 0000", std::nullopt},
        {"xs 0000 0000", std::nullopt},
        {"rs-0000", std::nullopt},
    };
    for (const Case& c : cases) {
        // The quotes make an empty line or a trailing space visible in a failure message.
        SCOPED_TRACE(std::string("\"") + c.line + "\"");
        EXPECT_EQ(ParseCommand(c.line), c.command);
    }
}

TEST(CommandText, UnitLettersAndAnswerPrefixes) {
    EXPECT_EQ(UnitOfLetter('s'), Unit::System);
    EXPECT_EQ(UnitOfLetter('1'), Unit::Station1);
    EXPECT_EQ(UnitOfLetter('2'), Unit::Station2);
    // Case counts, and f names no unit even though Wf exists as an answer prefix.
    for (const char letter : {'S', '0', '3', 'f', ' '})
        EXPECT_EQ(UnitOfLetter(letter), std::nullopt);

    struct Case {
        Operation operation;
        Unit unit;
        std::string_view prefix;
    };
    const Case cases[] = {
        {Operation::Read, Unit::System, "rs>"},    {Operation::Read, Unit::Station1, "r1>"},
        {Operation::Read, Unit::Station2, "r2>"},  {Operation::Write, Unit::System, "ws>"},
        {Operation::Write, Unit::Station1, "w1>"}, {Operation::Write, Unit::Station2, "w2>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(PrefixText(AnswerPrefix(c.operation, c.unit)), c.prefix);
    }
}

TEST(ChannelAt, FindsTheFourVolumeRegistersOnly) {
    struct Case {
        Unit unit;
        std::uint16_t address;
        std::optional<Channel> channel;
    };
    // Unit and address decide together: 0x023A is the driver's speaker on station 1, the
    // passenger's on station 2 and no channel on the system unit.
    const Case cases[] = {
        {Unit::Station1, 0x023A, Channel::DriverSpeaker},
        {Unit::Station1, 0x0238, Channel::DriverHandset},
        {Unit::Station2, 0x023A, Channel::PassengerSpeaker},
        {Unit::Station2, 0x0238, Channel::PassengerHandset},
        {Unit::System, 0x023A, std::nullopt},
        {Unit::System, 0x0238, std::nullopt},
        {Unit::Station1, 0x0239, std::nullopt},
        {Unit::Station2, 0x0E80, std::nullopt},
    };
    for (const Case& c : cases) {
        // The trace is decimal, so 0x023A appears as 570.
        SCOPED_TRACE(std::to_string(c.address));
        EXPECT_EQ(ChannelAt(c.unit, c.address), c.channel);
    }
}

}  // namespace
}  // namespace kabinvox::protocol
