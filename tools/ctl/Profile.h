#pragma once
// kabinvox-ctl's profile commands: save a unit's settings to a profile file, compare a unit
// with one, and set a unit up from one.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

#include "tools/ctl/Options.h"
#include "unit/UnitProfile.h"

namespace kabinvox::ctl {

class Session;

// The file before the port is opened, so that nothing is sent for one that cannot be used:
// the profile that diff and apply read, or the check that save may write its file. The end to
// return, the reason printed on `err`, when it cannot be used.
std::optional<ExitCode> PrepareProfile(const Invocation& invocation, unit::UnitProfile& profile,
                                       std::ostream& err);

// Reads the unit with the panel's refresh, then saves, compares or applies; prints the result
// per setting on `out`, as text or JSON.
ExitCode RunProfile(Session& session, const Invocation& invocation,
                    const unit::UnitProfile& profile, std::uint16_t commandKey, std::ostream& out,
                    std::ostream& err, const std::function<bool()>& stop);

}  // namespace kabinvox::ctl
