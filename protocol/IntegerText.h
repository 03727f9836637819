#pragma once
// The number rule of the maximum-talk-time field.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kabinvox::protocol {

// Optional leading blanks (spaces or tabs), an optional sign, then decimal digits, or
// hexadecimal digits (either case) after "$", "0x" or "x" (either case), nothing after the
// digits, and a value that fits a signed 32-bit integer. A hexadecimal number is a magnitude
// like a decimal one: "$80000000" does not fit, "-$80000000" does. Anything else, the empty
// text and trailing blanks included, is no number.
std::optional<std::int32_t> ParseInteger(std::string_view text);

}  // namespace kabinvox::protocol
