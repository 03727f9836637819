/*
 * Runs one parameterized test over two tables of text, one that must parse to a 32-bit number and
 * one that must give no value. Both tables go through the same comparison of optionals, so a
 * refusal is tested just like a number. Together they fix the accepted form: leading blanks, an
 * optional sign, an optional hex marker, then digits up to the end of the text.
 */
#include "protocol/IntegerText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kabinvox::protocol {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Case {
    const char* name;
    // A view carries its own length, which lets a case contain a NUL character.
    std::string_view text;
    // Empty means that the text must be refused, which keeps a refusal apart from a parsed 0.
    std::optional<std::int32_t> number;
};

// GoogleTest finds this by argument-dependent lookup and prints the quoted text for a parameter,
// so blanks and control characters stay visible in a failure.
void PrintTo(const Case& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

// GoogleTest accepts only letters, digits and underscores here, and the names must be unique
// within one instantiation.
std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

class ParseIntegerTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseIntegerTest, ReadsTheNumberRule) {
    EXPECT_EQ(ParseInteger(GetParam().text), GetParam().number);
}

// The sign comes before the marker: "-$1E" is minus hex 1E, so -30. Length alone is no reason to
// refuse, since leading zeros add nothing to the value. "-$80000000" fits because the range is
// tested with the sign applied.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseIntegerTest,
    ::testing::Values(Case{"Decimal", "10", 10}, Case{"LeadingBlank", " 7", 7},
                      Case{"LeadingTabAndSpaces", "\t  12", 12}, Case{"Zero", "0", 0},
                      Case{"Negative", "-3", -3}, Case{"OutOfRangeStillANumber", "31", 31},
                      Case{"PlusSign", "+5", 5}, Case{"BlankThenSign", "  -8", -8},
                      Case{"LeadingZeros", "0000000000000000000042", 42},
                      Case{"DollarHex", "$1E", 30}, Case{"ZeroXHex", "0x0A", 10},
                      Case{"UpperXLowerDigits", "0X0a", 10}, Case{"BareXHex", "x1f", 31},
                      Case{"BareUpperXHex", "X1F", 31}, Case{"NegativeHex", "-$1E", -30},
                      Case{"PlusZeroXHex", "+0x10", 16}, Case{"Max", "2147483647", kMax},
                      Case{"Min", "-2147483648", kMin}, Case{"HexMax", "$7FFFFFFF", kMax},
                      Case{"NegativeHexMin", "-$80000000", kMin}),
    CaseName);

// Blanks are allowed only in front, and a sign or second marker may not follow a marker. Range is
// judged on the full value: "$100000001" would become 1 if cut to 32 bits, yet it must be refused.
// The NUL case gives its length of 2 explicitly, as a plain literal would end after the 7.
INSTANTIATE_TEST_SUITE_P(
    NoNumbers, ParseIntegerTest,
    ::testing::Values(
        Case{"Empty", "", std::nullopt}, Case{"OnlyBlank", " ", std::nullopt},
        Case{"Letters", "abc", std::nullopt}, Case{"Fraction", "2.5", std::nullopt},
        Case{"Exponent", "1e3", std::nullopt}, Case{"TrailingBlank", "7 ", std::nullopt},
        Case{"InnerBlank", "1 2", std::nullopt}, Case{"BlankAfterSign", "- 1", std::nullopt},
        Case{"OnlySign", "-", std::nullopt}, Case{"DoubleSign", "--1", std::nullopt},
        Case{"ZeroXWithoutDigits", "0x", std::nullopt},
        Case{"DollarWithoutDigits", "$", std::nullopt},
        Case{"SignAfterMarker", "$-1", std::nullopt},
        Case{"HexDigitWithoutMarker", "1F", std::nullopt},
        Case{"NotAHexDigit", "$1G", std::nullopt}, Case{"DoubleMarker", "0x$1", std::nullopt},
        Case{"EmbeddedNul", std::string_view("7\0", 2), std::nullopt},
        Case{"OneAboveMax", "2147483648", std::nullopt},
        Case{"OneBelowMin", "-2147483649", std::nullopt},
        Case{"FarAboveMaxDoesNotWrap", "99999999999999999999", std::nullopt},
        // Hex digits are a magnitude, not a bit pattern.
        Case{"HexAboveMax", "$80000000", std::nullopt},
        Case{"HexAllOnes", "0xFFFFFFFF", std::nullopt},
        Case{"HexWrapsToSmallNumber", "$100000001", std::nullopt}),
    CaseName);

}  // namespace
}  // namespace kabinvox::protocol
