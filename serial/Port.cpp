/*
 * Picks the port's class by its name's scheme and words a serial port's failure from the system's
 * error number.
 */
#include "serial/Port.h"

#include "serial/ComPortUnit.h"
#include "serial/NetPort.h"
#include "serial/PortError.h"

namespace kabinvox::serial {

OpenFailure ComPort::Failure() const { return SystemFailure(lastError_); }

std::unique_ptr<Port> MakePort(std::string_view name) {
    if (NetKindOf(name)) return std::make_unique<NetPort>();
    return std::make_unique<ComPort>();
}

}  // namespace kabinvox::serial
