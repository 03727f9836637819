#pragma once
// The text of the unit's answers: "rs> 000F: 0258" and the CR that ends it on the line.

#include <string>

#include "protocol/Protocol.h"

namespace kabinvox::protocol {

// Prefix, a space, the address in four digits, ": ", the value in four digits; no CR.
std::string ResponseText(const ResponseLine& line);
// ResponseText and the CR: the bytes the unit sends.
std::string ResponseWire(const ResponseLine& line);

}  // namespace kabinvox::protocol
