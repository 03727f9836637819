// The recording's line format: escaping and the lines the replay reads back.

#include <gtest/gtest.h>

#include "protocol/Recording.h"

namespace kabinvox::protocol {
namespace {

// Escaping must be reversible and must keep an event on a single line. The table is checked in
// both directions, and a string of all 256 byte values covers the rest.
TEST(RecordingTest, EveryByteSurvivesEscapingOnOneLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string escaped;
    };
    std::string everyByte;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    // The backslash is doubled so that a literal backslash followed by r stays different from an
    // escaped carriage return. Other control and high bytes become \x with two upper-case digits,
    // so 0x1B is written as \x1B.
    const Case cases[] = {
        {"plain answer", "rs> 0004: 0205\r", "rs> 0004: 0205\\r"},
        {"spaces kept at both ends", " rs 0000 ", " rs 0000 "},
        {"backslash", "a\\b", "a\\\\b"},
        {"line ends and tab", "\r\n\t", "\\r\\n\\t"},
        {"control and high bytes", std::string("\x00\x1b\x7f\xff", 4), "\\x00\\x1B\\x7F\\xFF"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeTraffic(c.bytes), c.escaped);
        EXPECT_EQ(UnescapeTraffic(c.escaped), c.bytes);
    }
    const std::string escaped = EscapeTraffic(everyByte);
    EXPECT_EQ(escaped.find('\n'), std::string::npos);
    EXPECT_EQ(escaped.find('\r'), std::string::npos);
    EXPECT_EQ(UnescapeTraffic(escaped), everyByte);
}

TEST(RecordingTest, LinesReadBackAsTheEventsWritten) {
    // The received text is built with a length of 16 to keep its final NUL, which must survive the
    // trip like any other byte.
    const TrafficEvent events[] = {
        {0, Traffic::Opened, "/dev/serial/by-id/usb-adapter"},
        {12, Traffic::Sent, "rs 0004"},
        {15, Traffic::Received, std::string("rs> 0004: 0205\r\0", 16)},
        {3600000, Traffic::Refused, "ws 0005 0001"},
    };
    for (const TrafficEvent& event : events) {
        SCOPED_TRACE(event.text);
        const std::string line = TrafficLine(event);
        // This has to stop the test on failure: on an empty line, the size minus 1 below would
        // wrap around.
        ASSERT_TRUE(line.ends_with('\n'));
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        // The parser takes the line without its line end, so that is cut off first.
        EXPECT_EQ(ParseTrafficLine(std::string_view(line).substr(0, line.size() - 1)), event);
    }
    EXPECT_EQ(TrafficLine({7, Traffic::Sent, "rs 0000"}), "7 > rs 0000\n");
}

TEST(RecordingTest, LinesOfAnotherLayoutAreNoEvents) {
    // The layout is a number, one space, a mark, one space and the text. The last four lines have
    // a valid head and fail only on their escapes: a lone backslash, one hex digit, a wrong digit
    // and an unknown letter.
    for (const char* line : {"", "# kabinvox traffic recording 1", "12", "12 >", "x > rs 0000",
                             "-1 > rs 0000", "12 ? rs 0000", "12 >rs 0000", "12  > rs 0000",
                             "12 < broken\\", "12 < \\x4", "12 < \\xg0", "12 < \\q"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseTrafficLine(line).has_value());
    }
    // The space after the mark is required even when the text is empty, which is why "12 >" is
    // refused above and this line is accepted.
    EXPECT_EQ(ParseTrafficLine("12 > "), (TrafficEvent{12, Traffic::Sent, ""}));
}

}  // namespace
}  // namespace kabinvox::protocol
