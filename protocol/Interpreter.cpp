#include "protocol/Interpreter.h"

#include <cmath>
#include <cstddef>
#include <optional>

namespace kabinvox::protocol {

namespace {

// Below every control's range, so slider and stepper fall to their minimum.
constexpr int kUnavailablePosition = 1;

constexpr bool HasBit(std::uint16_t value, std::uint16_t bit) { return (value & bit) != 0; }

void ApplyVolume(Channel channel, std::uint16_t value, const ModeCache& cache,
                 InterpreterView& view) {
    const auto b = static_cast<std::uint8_t>(value & 0xFFU);
    if (b == kVolumeUnavailable || cache.LastMode == kModeWaiting) {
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

void ApplySystem(std::uint16_t address, std::uint16_t value, ModeCache& cache,
                 InterpreterView& view) {
    switch (address) {
        case sysreg::kMode:
            if (value != cache.LastMode) {
                view.SelectMode(value);
                view.RequestRefresh();
                cache.LastMode = value;
            }
            break;
        case sysreg::kStatus:
            if (value != cache.LastStatus) {
                view.SelectMode(HasBit(value, kStatusPowerSaving) ? kModePowerSaving
                                                                  : cache.LastMode);
                view.SetMuteIndicator(HasBit(value, kStatusMute));
                cache.LastStatus = value;
            }
            break;
        case sysreg::kInputs:
            view.SetHandsetIndicator(Station::Passenger, HasBit(value, kInputPassengerHandset));
            view.SetCallIndicator(Station::Passenger, HasBit(value, kInputPassengerButton));
            view.SetHandsetIndicator(Station::Driver, HasBit(value, kInputDriverHandset));
            view.SetCallIndicator(Station::Driver, HasBit(value, kInputDriverButton));
            break;
        case sysreg::kTalkTime:
            view.SetTalkTime(TalkTimeText(value));
            break;
        case sysreg::kOverload:
            view.SetOverload(HasBit(value, kOverloadBit));
            break;
        case sysreg::kMaxTalkTime:
            view.SetMaxTalkTime(std::to_string(value / 60));
            break;
        case sysreg::kHandsetPresence:
            view.SetHandsetPresence(Station::Driver, HasBit(value, kPresenceDriver));
            view.SetHandsetPresence(Station::Passenger, HasBit(value, kPresencePassenger));
            break;
        default:
            break;
    }
}

void ApplyStation(Station station, Unit unit, std::uint16_t address, std::uint16_t value,
                  const ModeCache& cache, LevelState& level, InterpreterView& view) {
    switch (address) {
        case stationreg::kLevelBar:
            view.SetLevelBar(station, static_cast<std::int16_t>(value));
            break;
        case stationreg::kLevelHigh:
            level.LevelHigh = value;
            break;
        case stationreg::kLevelLow:
            ApplyLevelLow(station, value, level, view);
            break;
        default:
            if (const std::optional<Channel> channel = ChannelAt(unit, address))
                ApplyVolume(*channel, value, cache, view);
            break;
    }
}

}  // namespace

void InterpretResponse(const ResponseLine& line, ModeCache& cache, Levels& levels,
                       InterpreterView& view) {
    switch (line.prefix) {
        case ResponsePrefix::Rs:
            ApplySystem(line.address, line.value, cache, view);
            break;
        case ResponsePrefix::R1:
            ApplyStation(Station::Driver, Unit::Station1, line.address, line.value, cache,
                         levels[static_cast<std::size_t>(Station::Driver)], view);
            break;
        case ResponsePrefix::R2:
            ApplyStation(Station::Passenger, Unit::Station2, line.address, line.value, cache,
                         levels[static_cast<std::size_t>(Station::Passenger)], view);
            break;
        case ResponsePrefix::Rf:
        case ResponsePrefix::W1:
        case ResponsePrefix::W2:
        case ResponsePrefix::Ws:
        case ResponsePrefix::Wf:
        case ResponsePrefix::Err:
            break;
    }
}

bool HasRule(const ResponseLine& line) {
    switch (line.prefix) {
        case ResponsePrefix::Rs:
            switch (line.address) {
                case sysreg::kMode:
                case sysreg::kStatus:
                case sysreg::kInputs:
                case sysreg::kTalkTime:
                case sysreg::kOverload:
                case sysreg::kMaxTalkTime:
                case sysreg::kHandsetPresence:
                    return true;
                default:
                    return false;
            }
        case ResponsePrefix::R1:
        case ResponsePrefix::R2:
            switch (line.address) {
                case stationreg::kLevelBar:
                case stationreg::kLevelHigh:
                case stationreg::kLevelLow:
                    return true;
                default:
                    return ChannelAt(
                               line.prefix == ResponsePrefix::R1 ? Unit::Station1 : Unit::Station2,
                               line.address)
                        .has_value();
            }
        default:
            return false;
    }
}

std::string TalkTimeText(std::uint16_t seconds) {
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    return std::to_string(minutes) + (rest <= 9 ? ":0" : ":") + std::to_string(rest);
}

std::int32_t LevelToDb(std::int32_t level) {
    if (level <= 0) return 0;
    return static_cast<std::int32_t>(std::lround(10.0 * std::log10(level)));
}

int VolumeBytePosition(std::uint8_t b) { return (b + kVolumeOffset) % 256; }

std::string VolumeByteText(std::uint8_t b) { return std::to_string(static_cast<std::int8_t>(b)); }

std::string PositionText(int position) { return std::to_string(position - kVolumeOffset); }

}  // namespace kabinvox::protocol
