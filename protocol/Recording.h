#pragma once
// The text form of a traffic recording: one line per event, "<ms> <direction> <text>", where ms
// counts from the opening of the connection, the direction is one character and the text is
// escaped so that every event stays on one line. Written by the panel, read by the simulated
// unit's replay.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kabinvox::protocol {

enum class Traffic : char {
    Opened = '=',    // a connection opened; the text is the port's name
    Sent = '>',      // a command line handed to the port, without its carriage return
    Refused = '!',   // a command line the port did not take (the link was gone)
    Received = '<',  // the raw bytes of one read
};

struct TrafficEvent {
    std::int64_t ms = 0;
    Traffic direction = Traffic::Sent;
    std::string text;
    friend bool operator==(const TrafficEvent&, const TrafficEvent&) = default;
};

// Printable ASCII stays as it is, except the backslash; CR, LF and tab are \r, \n and \t; every
// other byte is \xHH.
std::string EscapeTraffic(std::string_view bytes);
// The bytes an escaped text stands for; nullopt for a broken escape.
std::optional<std::string> UnescapeTraffic(std::string_view text);

// One event's line, with its line feed.
std::string TrafficLine(const TrafficEvent& event);
// The event a line (without its line feed) holds; nullopt for a comment ("#..."), an empty
// line or a line of another layout.
std::optional<TrafficEvent> ParseTrafficLine(std::string_view line);

// The most bytes one event's text holds: a read of the port, a command line, a port's name.
inline constexpr std::size_t kMostTrafficBytes = 4096;
// The longest line a recording holds, without its line end: the time, the direction between
// two spaces, and the text with every byte escaped.
inline constexpr std::size_t kLongestTrafficLine = 20 + 3 + 4 * kMostTrafficBytes;

// The first line of every recording.
inline constexpr std::string_view kRecordingHeader = "# kabinvox traffic recording 1\n";

}  // namespace kabinvox::protocol
