#pragma once
// Who a serial port's name points at: what the reconnect compares, so that a lost port's name
// is opened again only for the device the connection was made with, never for another that
// took the name meanwhile (a second adapter, a terminal's pseudo-terminal).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kabinvox::serial {

struct PortIdentity {
    // The system's record of the device, which stays when it comes back under another node: a
    // USB adapter's vendor, product and serial number ("0403:6001:A50285BI"); on Windows, for
    // any other device, its device instance ID. Empty where the system keeps no such record.
    std::string record;
    // The device node's number (its major and minor).
    std::uint64_t device = 0;
    bool pseudoTerminal = false;
    // A pseudo-terminal that another process uses, without holding its master as the program
    // that made the pair does: a terminal's, in use.
    bool heldElsewhere = false;
};

// The identity of the device that the name points at now, its links followed, found without
// opening it: on Linux from its node and sysfs (under `sysfs`, which a test gives a tree of its
// own), on Windows from the device manager's record of the present port of that name (COM3,
// \\.\COM3). None for a name that points at no device, or where the system gives no identity
// (a network port; on Windows a port the device manager does not list).
std::optional<PortIdentity> IdentityOf(const std::string& name,
                                       const std::filesystem::path& sysfs = "/sys");

// The record of a Windows port from its device instance ID followed by its parents' up the
// device tree. A USB adapter's port, the USB device itself or a driver's child of it or of
// one of its interfaces, gives the USB device's vendor, product and serial number
// ("0403:6001:A50285BI"); one whose USB device has no serial number (its instance ID's last
// part, which Windows then makes from its place on the bus, holds '&'), and any other device,
// gives the port's own instance ID. Empty when the port's is no instance ID.
std::string InstanceRecord(const std::vector<std::string>& instances);

// Whether a try may open the name now that it points at `now`: a device with a record only
// when it is the same device, under whatever node; any other device only while the name points
// at the same node, and a pseudo-terminal only while no other process uses it.
bool SameDevice(const PortIdentity& was, const std::optional<PortIdentity>& now);

}  // namespace kabinvox::serial
