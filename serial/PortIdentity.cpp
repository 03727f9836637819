#include "serial/PortIdentity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace kabinvox::serial {

namespace {

// An instance ID's three parts: the enumerator, its ID of the device, the instance's own.
using InstanceParts = std::array<std::string_view, 3>;

// The parts of a device instance ID: at most 200 characters (MAX_DEVICE_ID_LEN), each
// printable ASCII but the space and the comma, in three parts none of them empty.
std::optional<InstanceParts> PartsOf(std::string_view id) {
    constexpr std::size_t kLongestId = 200;
    if (id.empty() || id.size() > kLongestId) return std::nullopt;
    if (!std::ranges::all_of(id, [](char c) { return c > ' ' && c < '\x7f' && c != ','; }))
        return std::nullopt;
    InstanceParts parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t end = i + 1 < parts.size() ? id.find('\\') : id.size();
        if (end == std::string_view::npos) return std::nullopt;
        parts[i] = id.substr(0, end);
        if (parts[i].empty() || parts[i].find('\\') != std::string_view::npos) return std::nullopt;
        id.remove_prefix(std::min(id.size(), end + 1));
    }
    return parts;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

// The fields of a device ID between its '&'s, empty ones too.
std::vector<std::string_view> FieldsOf(std::string_view id) {
    std::vector<std::string_view> fields;
    for (std::size_t end = id.find('&'); end != std::string_view::npos; end = id.find('&')) {
        fields.push_back(id.substr(0, end));
        id.remove_prefix(end + 1);
    }
    fields.push_back(id);
    return fields;
}

// "VID_0403" and the like: the key and four hexadecimal digits, lowercased as sysfs gives them.
std::optional<std::string> HexField(std::string_view field, std::string_view key) {
    if (field.size() != key.size() + 4 || !SameLetters(field.substr(0, key.size()), key))
        return std::nullopt;
    std::string digits(field.substr(key.size()));
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (!std::ranges::all_of(digits, hex)) return std::nullopt;
    std::ranges::transform(digits, digits.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return digits;
}

// What a USB enumerator's device ID names: the device itself ("VID_0403&PID_6001"), one of
// its interfaces ("VID_0403&PID_6010&MI_00"), or neither.
enum class UsbNode { None, Device, Interface };

struct UsbId {
    UsbNode node = UsbNode::None;
    std::string vendorProduct;  // "0403:6001"
};

UsbId UsbIdOf(const InstanceParts& parts) {
    if (!SameLetters(parts[0], "USB")) return {};
    const std::vector<std::string_view> fields = FieldsOf(parts[1]);
    if (fields.size() < 2) return {};
    const std::optional<std::string> vendor = HexField(fields[0], "VID_");
    const std::optional<std::string> product = HexField(fields[1], "PID_");
    if (!vendor || !product) return {};
    if (fields.size() == 2) return {UsbNode::Device, *vendor + ":" + *product};
    if (fields[2].size() > 3 && SameLetters(fields[2].substr(0, 3), "MI_"))
        return {UsbNode::Interface, {}};
    return {};
}

}  // namespace

std::string InstanceRecord(const std::vector<std::string>& instances) {
    if (instances.empty()) return {};
    const std::optional<InstanceParts> port = PartsOf(instances.front());
    if (!port) return {};
    // Up from the port to its USB device: through its interface, and past the port itself
    // when a USB-serial driver made it a device of its own (FTDIBUS\...); nothing further, so
    // that a port of a bus on a USB device (a Bluetooth adapter's) is not taken for the device.
    for (std::size_t at = 0; at < instances.size(); ++at) {
        const std::optional<InstanceParts> parts = at == 0 ? port : PartsOf(instances[at]);
        if (!parts) break;
        const UsbId usb = UsbIdOf(*parts);
        if (usb.node == UsbNode::Device) {
            const std::string_view serial = (*parts)[2];
            if (serial.find('&') != std::string_view::npos) break;
            return usb.vendorProduct + ":" + std::string(serial);
        }
        if (usb.node != UsbNode::Interface && at > 0) break;
    }
    return instances.front();
}

bool SameDevice(const PortIdentity& was, const std::optional<PortIdentity>& now) {
    if (!now) return false;
    if (!was.record.empty()) return now->record == was.record;
    return now->device == was.device && !(now->pseudoTerminal && now->heldElsewhere);
}

}  // namespace kabinvox::serial
