/*
 * Converts traffic events to lines of text and back. TrafficLine escapes the bytes and puts the
 * time and direction before them; ParseTrafficLine checks that layout, then hands the rest to
 * UnescapeTraffic. The writing and reading halves must change together, or a written line no
 * longer gives back the same event.
 */
#include "protocol/Recording.h"

#include <charconv>

#include "protocol/HexDigits.h"
#include "protocol/Protocol.h"

namespace kabinvox::protocol {

namespace {

bool IsDirection(char c) {
    for (const Traffic t : {Traffic::Opened, Traffic::Sent, Traffic::Refused, Traffic::Received})
        if (c == static_cast<char>(t)) return true;
    return false;
}

}  // namespace

std::string EscapeTraffic(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Without the unsigned char, a signed char would make bytes from 0x80 up negative, and
        // HexAtLeast would write eight digits for them.
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            text += "\\\\";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (b < 0x20 || b > 0x7E) {
            text += "\\x" + HexAtLeast(b, 2);
        } else {
            text += c;
        }
    }
    return text;
}

std::optional<std::string> UnescapeTraffic(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\':
                bytes += '\\';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'x': {
                // Here i stands on the x, so the digits must lie at i + 1 and i + 2; a text ending
                // in \x4 is refused.
                if (i + 2 >= text.size()) return std::nullopt;
                const auto high = HexDigitValue(text[i + 1], HexLetters::Upper);
                const auto low = HexDigitValue(text[i + 2], HexLetters::Upper);
                if (!high || !low) return std::nullopt;
                bytes += static_cast<char>((*high << 4) | *low);
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return bytes;
}

std::string TrafficLine(const TrafficEvent& event) {
    return std::to_string(event.ms) + ' ' + static_cast<char>(event.direction) + ' ' +
           EscapeTraffic(event.text) + '\n';
}

std::optional<TrafficEvent> ParseTrafficLine(std::string_view line) {
    TrafficEvent event;
    // from_chars accepts a minus sign, hence the test for a negative time below; an empty line or
    // one starting with # sets the error.
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), event.ms);
    const auto digits = static_cast<std::size_t>(end - line.data());
    // The length test comes before the indexing it guards. In "12 > rs" digits is 2, the direction
    // is at 3 and the text starts at 5; an empty text is accepted.
    if (error != std::errc{} || event.ms < 0 || digits + 3 > line.size() || line[digits] != ' ' ||
        !IsDirection(line[digits + 1]) || line[digits + 2] != ' ')
        return std::nullopt;
    event.direction = static_cast<Traffic>(line[digits + 1]);
    auto text = UnescapeTraffic(line.substr(digits + 3));
    if (!text) return std::nullopt;
    event.text = std::move(*text);
    return event;
}

}  // namespace kabinvox::protocol
