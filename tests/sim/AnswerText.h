#pragma once
// Reads the simulator's answers the strict way: exactly the response layout, upper-case digits.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "protocol/HexDigits.h"
#include "protocol/Protocol.h"
#include "protocol/ResponseText.h"

namespace kabinvox::sim::test {

// The one response line `text` holds, CR included, or nullopt when its layout is off.
inline std::optional<protocol::ResponseLine> ParseAnswer(std::string_view text) {
    if (text.size() != 15 || text[3] != ' ' || text[8] != ':' || text[9] != ' ' || text[14] != '\r')
        return std::nullopt;
    const auto address = protocol::ParseHex4(text.substr(4, 4), protocol::HexLetters::Upper);
    const auto value = protocol::ParseHex4(text.substr(10, 4), protocol::HexLetters::Upper);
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
inline void PrintTo(const ResponseLine& line, std::ostream* os) { *os << ResponseText(line); }

}  // namespace kabinvox::protocol
