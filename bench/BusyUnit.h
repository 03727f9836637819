#pragma once
// A unit in a call, for the benchmarks that need a busy line: a mode, both handsets fitted,
// volumes that enable every control, and a talk time the caller counts up once a second.

#include <cstdint>

#include "protocol/Protocol.h"
#include "tests/support/StillUnit.h"

namespace kabinvox::bench {

// Its clock held, so that only the caller counts the talk time; keeps the lines it answered.
inline sim::ServerOptions BusyUnitOptions() {
    sim::ServerOptions options = testing::StillUnit();
    options.holdClock = true;
    options.keepLines = true;
    return options;
}

inline void SetUpCall(sim::Server& server) {
    namespace p = protocol;
    server.WithUnit([](sim::Unit& unit) {
        unit.Set(p::Unit::System, p::sysreg::kMode, 1);
        unit.Set(p::Unit::System, p::sysreg::kHandsetPresence,
                 p::kPresenceDriver | p::kPresencePassenger);
        unit.Set(p::Unit::System, p::sysreg::kMaxTalkTime, 300);
        for (const p::Unit station : {p::Unit::Station1, p::Unit::Station2}) {
            unit.Set(station, p::stationreg::kHandsetVolume, 0xF6);  // -10 dB
            unit.Set(station, p::stationreg::kSpeakerVolume, 0xF6);
        }
    });
}

inline void CountTalkTime(sim::Server& server, std::uint16_t seconds) {
    server.WithUnit([seconds](sim::Unit& unit) {
        unit.Set(protocol::Unit::System, protocol::sysreg::kTalkTime, seconds);
    });
}

}  // namespace kabinvox::bench
