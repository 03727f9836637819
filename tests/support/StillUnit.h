#pragma once
// The simulated unit as most tests play it: nothing in it changes by itself, only what the
// panel's lines and the test's WithUnit change.

#include <cstdint>

#include "protocol/Protocol.h"
#include "tools/sim/Server.h"

namespace kabinvox::testing {

inline sim::ServerOptions StillUnit(std::uint16_t commandKey = protocol::kDefaultCommandKey) {
    sim::ServerOptions options;
    options.unit.scenario = sim::ScenarioName::Still;
    options.unit.commandKey = commandKey;
    return options;
}

}  // namespace kabinvox::testing
