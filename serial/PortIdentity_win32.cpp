// A port's identity on Windows: the record of the device that the device manager lists under
// the port's name.

#include <algorithm>

#include "serial/PortIdentity.h"
#include "serial/SystemPorts.h"

namespace kabinvox::serial {

std::optional<PortIdentity> IdentityOf(const std::string& name, const std::filesystem::path&) {
    const std::vector<PortDevice> devices = PresentPortDevices();
    const auto device = std::ranges::find_if(
        devices, [&](const PortDevice& d) { return IsPortName(name, d.portName); });
    if (device == devices.end()) return std::nullopt;
    PortIdentity identity;
    identity.record = InstanceRecord(device->instances);
    if (identity.record.empty()) return std::nullopt;
    return identity;
}

}  // namespace kabinvox::serial
