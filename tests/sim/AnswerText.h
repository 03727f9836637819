#pragma once
// Reads the simulator's answers the strict way: exactly the response layout, upper-case digits.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "Protocol.h"

namespace kabinvox::sim::test {

inline std::optional<std::uint16_t> StrictHex4(std::string_view digits) {
    unsigned value = 0;
    for (const char c : digits) {
        const bool decimal = c >= '0' && c <= '9';
        if (!decimal && (c < 'A' || c > 'F')) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(decimal ? c - '0' : c - 'A' + 10);
    }
    return static_cast<std::uint16_t>(value);
}

// The one response line `text` holds, CR included, or nullopt when its layout is off.
inline std::optional<protocol::ResponseLine> ParseAnswer(std::string_view text) {
    if (text.size() != 15 || text[3] != ' ' || text[8] != ':' || text[9] != ' ' || text[14] != '\r')
        return std::nullopt;
    const auto address = StrictHex4(text.substr(4, 4));
    const auto value = StrictHex4(text.substr(10, 4));
    if (!address || !value) return std::nullopt;
    for (std::size_t i = 0; i < protocol::kResponsePrefixes.size(); ++i) {
        if (text.substr(0, 3) == protocol::kResponsePrefixes[i])
            return protocol::ResponseLine{static_cast<protocol::ResponsePrefix>(i), *address,
                                          *value};
    }
    return std::nullopt;
}

}  // namespace kabinvox::sim::test

namespace kabinvox::protocol {

// For gtest's messages.
inline void PrintTo(const ResponseLine& line, std::ostream* os) {
    *os << PrefixText(line.prefix) << ' ' << HexAtLeast(line.address, 4) << ": "
        << HexAtLeast(line.value, 4);
}

}  // namespace kabinvox::protocol
