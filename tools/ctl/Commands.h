#pragma once
// The commands of kabinvox-ctl, each one connection from open to the panel's last line.

#include <cstdint>
#include <functional>
#include <ostream>

#include "tools/ctl/Options.h"

namespace kabinvox::ctl {

// Opens the port, runs the command and closes the port; prints results on `out` and problems
// on `err`. watch runs until stopRequested() holds.
ExitCode Run(const Invocation& invocation, std::uint16_t commandKey, std::ostream& out,
             std::ostream& err, const std::function<bool()>& stopRequested);

}  // namespace kabinvox::ctl
