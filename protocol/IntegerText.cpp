#include "protocol/IntegerText.h"

#include <array>
#include <cstddef>

#include "protocol/HexDigits.h"

namespace kabinvox::protocol {

namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The digit's value in base 10 or 16, or nothing when c is no digit of that base.
constexpr std::optional<std::uint32_t> DigitValue(char c, std::uint32_t base) {
    const std::optional<std::uint8_t> digit = HexDigitValue(c, HexLetters::Either);
    if (!digit || *digit >= base) return std::nullopt;
    return *digit;
}

// Removes a hexadecimal marker from the front of digits; tells whether there was one.
bool TakeHexMarker(std::string_view& digits) {
    static constexpr std::array<std::string_view, 5> kHexMarkers = {"$", "0x", "0X", "x", "X"};
    for (const std::string_view marker : kHexMarkers) {
        if (digits.starts_with(marker)) {
            digits.remove_prefix(marker.size());
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    std::string_view digits = text.substr(start);

    bool negative = false;
    if (digits.starts_with('+') || digits.starts_with('-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    const std::uint32_t base = TakeHexMarker(digits) ? 16 : 10;
    if (digits.empty()) return std::nullopt;

    // The magnitude may reach 2^31 only for a negative number.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31U : (std::uint64_t{1} << 31U) - 1;
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        const std::optional<std::uint32_t> digit = DigitValue(c, base);
        if (!digit) return std::nullopt;
        magnitude = magnitude * base + *digit;
        if (magnitude > limit) return std::nullopt;
    }
    const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
}

}  // namespace kabinvox::protocol
