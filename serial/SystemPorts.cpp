#include "serial/SystemPorts.h"

#include <algorithm>
#include <cctype>

namespace kabinvox::serial {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool IsPortName(std::string_view name, std::string_view portName) {
    // The device-namespace forms name the same port.
    if (name.starts_with(R"(\\.\)") || name.starts_with(R"(\\?\)")) name.remove_prefix(4);
    portName = Trimmed(portName);
    return !portName.empty() && SameLetters(name, portName);
}

}  // namespace kabinvox::serial
