#pragma once
// kabinvox-ctl ports: the ports the panel's list offers, with their descriptions and stable
// names, one a line, or as one JSON object.

#include <string>
#include <vector>

#include "serial/SystemPorts.h"

namespace kabinvox::ctl {

std::string PortsText(const std::vector<serial::SystemPort>& ports, bool json);
inline std::string PortsText(bool json) { return PortsText(serial::SystemPorts(), json); }

}  // namespace kabinvox::ctl
