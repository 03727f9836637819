#pragma once
// Who a serial port's name points at: what the reconnect compares, so that a lost port's name
// is opened again only for the device the connection was made with, never for another that
// took the name meanwhile (a second adapter, a terminal's pseudo-terminal).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kabinvox::serial {

struct PortIdentity {
    // A USB adapter's vendor, product and serial number ("0403:6001:A50285BI"); empty for a
    // device that is no USB adapter, or whose system keeps no such record.
    std::string usb;
    // The device node's number (its major and minor).
    std::uint64_t device = 0;
    bool pseudoTerminal = false;
    // A pseudo-terminal that another process uses, without holding its master as the program
    // that made the pair does: a terminal's, in use.
    bool heldElsewhere = false;
};

// The identity of the device that the name points at now, its links followed, found without
// opening it: on Linux from its node and sysfs (under `sysfs`, which a test gives a tree of its
// own). None for a name that points at no device node, or where the system gives no identity
// (Windows, a network port).
std::optional<PortIdentity> IdentityOf(const std::string& name,
                                       const std::filesystem::path& sysfs = "/sys");

// Whether a try may open the name now that it points at `now`: a USB adapter only when it is
// the same adapter, under whatever node; any other device only while the name points at the
// same node, and a pseudo-terminal only while no other process uses it.
bool SameDevice(const PortIdentity& was, const std::optional<PortIdentity>& now);

}  // namespace kabinvox::serial
