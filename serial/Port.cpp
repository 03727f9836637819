#include "serial/Port.h"

#include "serial/ComPortUnit.h"
#include "serial/PortError.h"

namespace kabinvox::serial {

OpenFailure ComPort::Failure() const { return SystemFailure(lastError_); }

std::unique_ptr<Port> MakePort(std::string_view) { return std::make_unique<ComPort>(); }

}  // namespace kabinvox::serial
