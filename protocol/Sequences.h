#pragma once
// What the panel sends for each of its operations: the lines in the order they go out, each
// without its CR. The window and any other driver of the unit send exactly these.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Protocol.h"

namespace kabinvox::protocol {

using Lines = std::vector<std::string>;

// The maximum talk time an operator may set, in minutes; outside it the timer preset would not
// fit the unit's four digits.
constexpr std::int32_t kMaxTalkTimeLowest = 1;
constexpr std::int32_t kMaxTalkTimeHighest = 30;
constexpr bool IsMaxTalkTimeMinutes(std::int32_t minutes) {
    return minutes >= kMaxTalkTimeLowest && minutes <= kMaxTalkTimeHighest;
}

// Asked once a port is open: the identity read.
Lines ConnectLines();
// How often the poll goes out.
constexpr std::chrono::milliseconds kPollInterval{300};
// One poll: the mode, inputs, talk time, status and overload reads; while the meter runs, each
// station's level words read and cleared; on a refresh, the four volumes (handset first), the
// maximum talk time and the handset presence.
Lines PollLines(bool meterActive, bool refresh);
// Starts the level meter: its controller command, the meter control on, each station's setup.
Lines MeterStartLines(std::uint16_t commandKey);
// Stops the level meter: the meter control off.
Lines MeterStopLines();
// Sets a volume to a slider position and applies it with its controller command.
Lines VolumeLines(Channel channel, int position, std::uint16_t commandKey);
// The mute control register holds the line's state as the writer last saw it, and the mute's
// controller command switches the line away from that state: so "On / Off" writes what the
// indicator shows and the line turns over, and a writer that saw it off turns it on.
constexpr std::uint16_t MuteControlSeen(bool lineOn) { return lineOn ? 1 : 0; }
constexpr bool MuteLineAfterCommand(std::uint16_t muteControl) { return muteControl == 0; }
// Switches the mute line away from the state the caller last saw.
Lines MuteLines(bool lineOnAsSeen, std::uint16_t commandKey);
// Tells the unit to store its settings.
Lines StoreLines(std::uint16_t commandKey);
// Sets the maximum talk time; minutes must satisfy IsMaxTalkTimeMinutes.
Lines MaxTalkTimeLines(std::int32_t minutes);
// Presets the talk timer to five seconds before the maximum; minutes must satisfy
// IsMaxTalkTimeMinutes.
Lines TalkTimerPresetLines(std::int32_t minutes);
// Sets the talk timer to zero.
Lines TalkTimerResetLines();
// Clears the amplifier overload indication.
Lines OverloadResetLines();
// Writes which handsets are fitted and reads the register back.
Lines HandsetPresenceLines(bool driverFitted, bool passengerFitted);

}  // namespace kabinvox::protocol
