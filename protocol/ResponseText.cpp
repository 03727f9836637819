/*
 * Turns a ResponseLine into answer text; both numbers are 16-bit, so each fills exactly four
 * digits.
 */
#include "protocol/ResponseText.h"

namespace kabinvox::protocol {

std::string ResponseText(const ResponseLine& line) {
    return std::string(PrefixText(line.prefix)) + ' ' + HexAtLeast(line.address, 4) + ": " +
           HexAtLeast(line.value, 4);
}

std::string ResponseWire(const ResponseLine& line) { return ResponseText(line) + kLineEnd; }

}  // namespace kabinvox::protocol
