#pragma once
// Reading hexadecimal digits: the unit writes upper-case ones only; people may write either case.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kabinvox::protocol {

enum class HexLetters : std::uint8_t {
    Upper,   // "A" to "F" only, as on the line
    Either,  // "A" to "F" and "a" to "f", as a person may type them
};

// The value of one digit, or nullopt when c is no hexadecimal digit of that set.
constexpr std::optional<std::uint8_t> HexDigitValue(char c, HexLetters letters) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (letters == HexLetters::Either && c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

// Exactly four digits of that set and nothing else, or nullopt.
constexpr std::optional<std::uint16_t> ParseHex4(std::string_view text, HexLetters letters) {
    if (text.size() != 4) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        const std::optional<std::uint8_t> digit = HexDigitValue(c, letters);
        if (!digit) return std::nullopt;
        value = value * 16 + *digit;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace kabinvox::protocol
