#include "serial/PortIdentity.h"

namespace kabinvox::serial {

bool SameDevice(const PortIdentity& was, const std::optional<PortIdentity>& now) {
    if (!now) return false;
    if (!was.usb.empty()) return now->usb == was.usb;
    return now->device == was.device && !(now->pseudoTerminal && now->heldElsewhere);
}

}  // namespace kabinvox::serial
