// Checks the talk-time field's number rule against an independent reading with strtoll.

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/IntegerText.h"
#include "tests/fuzz/Require.h"

namespace {

using kabinvox::fuzz::Require;

// The same rule read another way: blanks, sign, base marker, then strtoll over the digits.
std::optional<std::int32_t> Reference(const std::string& text) {
    // Only leading spaces and tabs are skipped; a blank after the number fails the digit check
    // below.
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return std::nullopt;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    int base = 10;
    // After a lone sign, at equals the text's size; compare and substr accept that position and
    // the empty rest is refused. "-$1F" gives base 16 and digits "1F", so -31.
    if (text.compare(at, 1, "$") == 0) {
        base = 16;
        at += 1;
    } else if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) {
        base = 16;
        at += 2;
    } else if (text.compare(at, 1, "x") == 0 || text.compare(at, 1, "X") == 0) {
        base = 16;
        at += 1;
    }
    const std::string digits = text.substr(at);
    if (digits.empty()) return std::nullopt;
    // Leading zeros change nothing; past 16 significant digits it is out of range anyway.
    const std::size_t significant = digits.find_first_not_of('0');
    if (significant != std::string::npos && digits.size() - significant > 16) return std::nullopt;
    // strtoll would itself take blanks, a sign or a second "0x" and stop quietly at a wrong
    // character, so every character is checked first; "$0x10" is refused here.
    for (char c : digits) {
        const bool digit = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                      : std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!digit) return std::nullopt;
    }
    errno = 0;
    const long long magnitude = std::strtoll(digits.c_str(), nullptr, base);
    // Sixteen hex digits can still exceed a long long, which strtoll reports through errno.
    if (errno != 0) return std::nullopt;
    const long long value = negative ? -magnitude : magnitude;
    // The range is checked after the sign is applied, so -2147483648 passes and 2147483648 does
    // not.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> parsed = kabinvox::protocol::ParseInteger(text);
    // Comparing the optionals also requires both readings to refuse the same texts.
    Require(parsed == Reference(text), "the rule and the reference reading differ");
    if (parsed) {
        // The longest value, -2147483648, needs 12 bytes with its terminator.
        char decimal[16];
        std::snprintf(decimal, sizeof decimal, "%d", *parsed);
        Require(kabinvox::protocol::ParseInteger(decimal) == parsed, "its decimal reads back");
    }
    return 0;
}
