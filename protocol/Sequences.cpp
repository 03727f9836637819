/*
 * Composes each panel operation as a list of command texts, using the builders and register map of
 * Protocol.h. Nothing is sent or remembered here: the caller passes in the meter state, the mute
 * state as seen and the command key. The order of a list matters, because volume and mute values
 * must be in their registers before the code and key that apply them.
 */
#include "protocol/Sequences.h"

#include <cassert>

namespace kabinvox::protocol {

namespace {

constexpr std::array<Unit, 2> kStations = {Unit::Station1, Unit::Station2};

// Keeps the pair's own order, so the code stays ahead of the key.
void Append(Lines& lines, const std::array<std::string, 2>& command) {
    lines.insert(lines.end(), command.begin(), command.end());
}

}  // namespace

Lines ConnectLines() { return {ReadCommand(Unit::System, sysreg::kIdentity)}; }

Lines PollLines(bool meterActive, bool refresh) {
    Lines lines;
    // These five reads are in every poll; the meter adds eight lines and a refresh six, so the
    // longest poll has 19.
    for (std::uint16_t address :
         {sysreg::kMode, sysreg::kInputs, sysreg::kTalkTime, sysreg::kStatus, sysreg::kOverload})
        lines.push_back(ReadCommand(Unit::System, address));
    if (meterActive) {
        for (Unit unit : kStations) {
            lines.push_back(ReadCommand(unit, stationreg::kLevelHigh));
            lines.push_back(ReadCommand(unit, stationreg::kLevelLow));
            // Cleared only after both reads, since a zero written earlier would replace the level
            // still to be read.
            lines.push_back(WriteCommand(unit, stationreg::kLevelHigh, 0));
            lines.push_back(WriteCommand(unit, stationreg::kLevelLow, 0));
        }
    }
    if (refresh) {
        for (Unit unit : kStations) {
            lines.push_back(ReadCommand(unit, stationreg::kHandsetVolume));
            lines.push_back(ReadCommand(unit, stationreg::kSpeakerVolume));
        }
        lines.push_back(ReadCommand(Unit::System, sysreg::kMaxTalkTime));
        lines.push_back(ReadCommand(Unit::System, sysreg::kHandsetPresence));
    }
    return lines;
}

Lines MeterStartLines(std::uint16_t commandKey) {
    Lines lines;
    Append(lines, ControllerCommand(CommandCode::StartMeter, commandKey));
    lines.push_back(WriteCommand(Unit::System, sysreg::kMeterControl, kMeterOn));
    for (Unit unit : kStations) {
        lines.push_back(WriteCommand(unit, stationreg::kMeterSetupA, kMeterSetupAValue));
        lines.push_back(WriteCommand(unit, stationreg::kMeterSetupB, kMeterSetupBValue));
    }
    return lines;
}

Lines MeterStopLines() { return {WriteCommand(Unit::System, sysreg::kMeterControl, kMeterOff)}; }

Lines VolumeLines(Channel channel, int position, std::uint16_t commandKey) {
    const ChannelRegister& target = RegisterOf(channel);
    // For the driver's handset at position 80 with the default key, the lines are w1 0238 00F6, ws
    // 0010 0006 and ws 0012 A5C3.
    Lines lines = {VolumeWrite(target.unit, target.address, position)};
    Append(lines, ControllerCommand(CommandCode::ApplyVolume, commandKey));
    return lines;
}

Lines MuteLines(bool lineOnAsSeen, std::uint16_t commandKey) {
    // Seen on, the register gets 1 and the command turns the line off; if the line was in fact
    // already off, it stays off.
    Lines lines = {WriteCommand(Unit::System, sysreg::kMuteControl, MuteControlSeen(lineOnAsSeen))};
    Append(lines, ControllerCommand(CommandCode::ApplyMute, commandKey));
    return lines;
}

Lines StoreLines(std::uint16_t commandKey) {
    Lines lines;
    Append(lines, ControllerCommand(CommandCode::Store, commandKey));
    return lines;
}

Lines MaxTalkTimeLines(std::int32_t minutes) {
    assert(IsMaxTalkTimeMinutes(minutes));
    return {MaxTalkTimeWrite(minutes)};
}

Lines TalkTimerPresetLines(std::int32_t minutes) {
    // At 30 minutes the preset is 1795, written 0703; from 69 minutes up the number would need
    // four digits after the fixed 0.
    assert(IsMaxTalkTimeMinutes(minutes));
    return {TalkTimerPresetWrite(minutes)};
}

Lines TalkTimerResetLines() { return {WriteCommand(Unit::System, sysreg::kTalkTime, 0)}; }

Lines OverloadResetLines() { return {WriteCommand(Unit::System, sysreg::kOverload, 0)}; }

Lines HandsetPresenceLines(bool driverFitted, bool passengerFitted) {
    const auto presence = static_cast<std::uint16_t>((driverFitted ? kPresenceDriver : 0) |
                                                     (passengerFitted ? kPresencePassenger : 0));
    // The write goes first, so that the read reports the register as it stands afterwards; with
    // both handsets fitted the value is 0003.
    return {WriteCommand(Unit::System, sysreg::kHandsetPresence, presence),
            ReadCommand(Unit::System, sysreg::kHandsetPresence)};
}

}  // namespace kabinvox::protocol
