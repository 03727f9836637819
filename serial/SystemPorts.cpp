/*
 * Turns the port names of the Windows device map and the device manager's entries into one sorted
 * list without repeats. MappedPorts trims each mapped name, takes the first device that IsPortName
 * accepts for it and has FriendlyDescription shorten that device's words. The functions keep no
 * state and ask the system nothing themselves.
 */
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

// Length decides first and characters only between equal lengths, so COM9 precedes COM10. This
// counts rightly among names with one prefix; names with different prefixes sort by length too.
bool ByNumber(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

bool IsPortName(std::string_view name, std::string_view portName) {
    // The device-namespace forms name the same port.
    if (name.starts_with(R"(\\.\)") || name.starts_with(R"(\\?\)")) name.remove_prefix(4);
    portName = Trimmed(portName);
    // A device without a port name matches nothing, not even an empty name.
    return !portName.empty() && SameLetters(name, portName);
}

std::string FriendlyDescription(std::string_view friendlyName, std::string_view portName) {
    std::string_view description = Trimmed(friendlyName);
    const std::string suffix = "(" + std::string(Trimmed(portName)) + ")";
    // "USB Serial Port (COM3)" with COM3 loses its last 6 characters, then the space before them.
    // A suffix with another port's name stays.
    if (description.size() >= suffix.size() &&
        SameLetters(description.substr(description.size() - suffix.size()), suffix))
        description = Trimmed(description.substr(0, description.size() - suffix.size()));
    return std::string(description);
}

std::vector<SystemPort> MappedPorts(const std::vector<std::string>& mapped,
                                    const std::vector<PortDevice>& devices) {
    std::vector<SystemPort> ports;
    for (const std::string& mappedName : mapped) {
        const std::string name(Trimmed(mappedName));
        if (name.empty() || std::ranges::find(ports, name, &SystemPort::name) != ports.end())
            continue;
        SystemPort port{name, name, {}, {}};
        const auto device = std::ranges::find_if(
            devices, [&](const PortDevice& d) { return IsPortName(name, d.portName); });
        // A port that no device matches is still listed, with an empty description and stable
        // name.
        if (device != devices.end()) {
            port.description = FriendlyDescription(device->friendlyName, device->portName);
            if (!device->instances.empty()) port.stableName = device->instances.front();
        }
        ports.push_back(std::move(port));
    }
    std::ranges::sort(ports, ByNumber, &SystemPort::name);
    return ports;
}

}  // namespace kabinvox::serial
