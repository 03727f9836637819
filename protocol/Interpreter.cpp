/*
 * Sorts an answer by prefix and address into a rule, then carries that rule out as calls on the
 * view. Some rules depend on earlier answers: the last mode helps decide whether a volume is shown
 * and what the display returns to after power saving, and a station's high level word must be
 * taken before its low word, which does the computing. That memory lives in the caller's ModeCache
 * and Levels, so answers have to be applied in the order they arrive.
 */
#include "protocol/Interpreter.h"

#include <cmath>
#include <cstddef>
#include <optional>

namespace kabinvox::protocol {

namespace {

// Below every control's range, so slider and stepper fall to their minimum.
constexpr int kUnavailablePosition = 1;

constexpr bool HasBit(std::uint16_t value, std::uint16_t bit) { return (value & bit) != 0; }

// Uses the low byte alone and judges it together with the last mode, so a mode answer has to be
// applied before the volumes that follow it. For 0x00E2, when shown, the read-out is "-30" and the
// position 60.
void ApplyVolume(Channel channel, std::uint16_t value, const ModeCache& cache,
                 InterpreterView& view) {
    const auto b = static_cast<std::uint8_t>(value & 0xFFU);
    if (!VolumeShown(b, cache.LastMode)) {
        view.MoveSliderFromDevice(channel, kUnavailablePosition);
        view.SetSliderEnabled(channel, false);
        view.SetStepper(channel, kUnavailablePosition);
        view.SetStepperEnabled(channel, false);
        view.SetReadout(channel, "");
        // A loudspeaker read-out keeps its enabled state.
        if (RegisterOf(channel).handset) view.SetReadoutEnabled(channel, false);
        return;
    }
    view.SetReadoutEnabled(channel, true);
    view.SetSliderEnabled(channel, true);
    view.SetStepperEnabled(channel, true);
    view.SetReadout(channel, VolumeByteText(b));
    const int position = VolumeBytePosition(b);
    view.MoveSliderFromDevice(channel, position);
    view.SetStepper(channel, position);
}

// Joins the stored high word with this low word and adds 1: high 0 and low 999 give 1000, shown as
// 30 dB. A high word of 0x8000 or more makes the signed level negative, which LevelToDb shows as
// 0.
void ApplyLevelLow(Station station, std::uint16_t low, LevelState& state, InterpreterView& view) {
    // The unit's level is a 32-bit number; wrapping is its arithmetic, not an overflow.
    const std::uint32_t combined =
        (static_cast<std::uint32_t>(state.LevelHigh) << 16U) + std::uint32_t{low} + 1U;
    const auto level = static_cast<std::int32_t>(combined);
    state.LevelHigh = level;
    state.LevelDb = LevelToDb(level);
    view.SetLevelFigure(station, std::to_string(state.LevelDb));
    view.SetLevelBar(station, state.LevelDb);
}

// What an answer means to the window. None: nothing, so that dropping it changes nothing.
enum class Rule : std::uint8_t {
    None,
    // the controller's registers
    Mode,
    Status,
    Inputs,
    TalkTime,
    Overload,
    MaxTalkTime,
    HandsetPresence,
    // a voice processor's
    LevelBar,
    LevelHigh,
    LevelLow,
    Volume,
};

// The station a voice processor's answer comes from.
struct Source {
    Station station;
    Unit unit;
};

// Only the two stations' read answers have a source; write answers and "Err" get none, and so no
// rule.
std::optional<Source> SourceOf(ResponsePrefix prefix) {
    if (prefix == ResponsePrefix::R1) return Source{Station::Driver, Unit::Station1};
    if (prefix == ResponsePrefix::R2) return Source{Station::Passenger, Unit::Station2};
    return std::nullopt;
}

Rule RuleOf(const ResponseLine& line) {
    if (line.prefix == ResponsePrefix::Rs) {
        switch (line.address) {
            case sysreg::kMode:
                return Rule::Mode;
            case sysreg::kStatus:
                return Rule::Status;
            case sysreg::kInputs:
                return Rule::Inputs;
            case sysreg::kTalkTime:
                return Rule::TalkTime;
            case sysreg::kOverload:
                return Rule::Overload;
            case sysreg::kMaxTalkTime:
                return Rule::MaxTalkTime;
            case sysreg::kHandsetPresence:
                return Rule::HandsetPresence;
            default:
                return Rule::None;
        }
    }
    const std::optional<Source> source = SourceOf(line.prefix);
    if (!source) return Rule::None;
    switch (line.address) {
        case stationreg::kLevelBar:
            return Rule::LevelBar;
        case stationreg::kLevelHigh:
            return Rule::LevelHigh;
        case stationreg::kLevelLow:
            return Rule::LevelLow;
        default:
            // Rule::Volume is given only when ChannelAt finds a channel, which is why
            // InterpretResponse may dereference the same lookup unchecked.
            return ChannelAt(source->unit, line.address) ? Rule::Volume : Rule::None;
    }
}

}  // namespace

bool InterpretResponse(const ResponseLine& line, ModeCache& cache, Levels& levels,
                       InterpreterView& view) {
    const std::uint16_t value = line.value;
    const std::optional<Source> source = SourceOf(line.prefix);
    // Call this only under the level rules: RuleOf gives those after a source was found, so the
    // dereference holds. The station's enumerator is the index and must stay below 2.
    const auto level = [&]() -> LevelState& {
        return levels[static_cast<std::size_t>(source->station)];
    };
    switch (RuleOf(line)) {
        case Rule::None:
            break;
        case Rule::Mode:
            // A repeated mode neither touches the display nor asks for the refresh reads again.
            if (value == cache.LastMode) break;
            view.SelectMode(value);
            cache.LastMode = value;
            return true;
        case Rule::Status:
            if (value != cache.LastStatus) {
                // Power saving covers the mode on the display but leaves LastMode alone, so the
                // mode comes back once the bit clears.
                view.SelectMode(HasBit(value, kStatusPowerSaving) ? kModePowerSaving
                                                                  : cache.LastMode);
                view.SetMuteIndicator(HasBit(value, kStatusMute));
                cache.LastStatus = value;
            }
            break;
        case Rule::Inputs:
            view.SetHandsetIndicator(Station::Passenger, HasBit(value, kInputPassengerHandset));
            view.SetCallIndicator(Station::Passenger, HasBit(value, kInputPassengerButton));
            view.SetHandsetIndicator(Station::Driver, HasBit(value, kInputDriverHandset));
            view.SetCallIndicator(Station::Driver, HasBit(value, kInputDriverButton));
            break;
        case Rule::TalkTime:
            view.SetTalkTime(TalkTimeText(value));
            break;
        case Rule::Overload:
            view.SetOverload(HasBit(value, kOverloadBit));
            break;
        case Rule::MaxTalkTime:
            // Whole minutes, rounded down: 119 seconds shows "1".
            view.SetMaxTalkTime(std::to_string(value / 60));
            break;
        case Rule::HandsetPresence:
            view.SetHandsetPresence(Station::Driver, HasBit(value, kPresenceDriver));
            view.SetHandsetPresence(Station::Passenger, HasBit(value, kPresencePassenger));
            break;
        case Rule::LevelBar:
            // The register is read as signed: 0xFFFF becomes -1.
            view.SetLevelBar(source->station, static_cast<std::int16_t>(value));
            break;
        case Rule::LevelHigh:
            // Stored only; the figure and the bar wait for the low word.
            level().LevelHigh = value;
            break;
        case Rule::LevelLow:
            ApplyLevelLow(source->station, value, level(), view);
            break;
        case Rule::Volume:
            ApplyVolume(*ChannelAt(source->unit, line.address), value, cache, view);
            break;
    }
    return false;
}

bool HasRule(const ResponseLine& line) { return RuleOf(line) != Rule::None; }

std::string TalkTimeText(std::uint16_t seconds) {
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    // The zero is added for a rest of one digit: 65 gives "1:05", 600 gives "10:00".
    return std::to_string(minutes) + (rest <= 9 ? ":0" : ":") + std::to_string(rest);
}

std::int32_t LevelToDb(std::int32_t level) {
    // The logarithm has no finite value at 0 or below, and lround needs one.
    if (level <= 0) return 0;
    return static_cast<std::int32_t>(std::lround(10.0 * std::log10(level)));
}

// The wrap puts negative volumes below the offset: 0xE2 is 226, and 316 mod 256 is 60; 6 gives 96.
int VolumeBytePosition(std::uint8_t b) { return (b + kVolumeOffset) % 256; }

std::string VolumeByteText(std::uint8_t b) { return std::to_string(static_cast<std::int8_t>(b)); }

// Agrees with VolumeByteText for bytes from -90 to 127. Below that the position has not wrapped:
// 0x80 gives 218, read here as "128" but there as "-128".
std::string PositionText(int position) { return std::to_string(position - kVolumeOffset); }

}  // namespace kabinvox::protocol
