#pragma once
// A unit in a call, for the benchmarks that need a busy line: a mode, both handsets fitted,
// volumes that enable every control, and a talk time the caller counts up once a second.

#include <cstdint>

#include "protocol/Protocol.h"
#include "tests/support/ScriptedUnit.h"

namespace kabinvox::bench {

inline void SetUpCall(testing::ScriptedUnit& unit) {
    namespace p = protocol;
    unit.Set('s', p::sysreg::kMode, 1);
    unit.Set('s', p::sysreg::kHandsetPresence, p::kPresenceDriver | p::kPresencePassenger);
    unit.Set('s', p::sysreg::kMaxTalkTime, 300);
    for (const char station : {'1', '2'}) {
        unit.Set(station, p::stationreg::kHandsetVolume, 0xF6);  // -10 dB
        unit.Set(station, p::stationreg::kSpeakerVolume, 0xF6);
    }
}

inline void CountTalkTime(testing::ScriptedUnit& unit, std::uint16_t seconds) {
    unit.Set('s', protocol::sysreg::kTalkTime, seconds);
}

}  // namespace kabinvox::bench
