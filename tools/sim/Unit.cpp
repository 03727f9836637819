/*
 * Simulates the unit's registers and answers command lines from them. Answer parses a line and
 * passes it to Read or Write, while Advance moves time on through the scenario, the talk timer and
 * the level meters; both work on the same members and take no lock here, so calls must not
 * overlap. Plain registers are reached through PlainRegister and volumes through channels_, where
 * a value written over the line waits until a command applies it. Commands take two lines in a
 * row: the first arms a code, the next brings the key that runs it.
 */
#include "tools/sim/Unit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "protocol/CommandText.h"
#include "protocol/ResponseText.h"
#include "protocol/Sequences.h"

namespace kabinvox::sim {

namespace {

using protocol::ResponsePrefix;
namespace sysreg = protocol::sysreg;
namespace stationreg = protocol::stationreg;

// Microphone levels in dB: background noise, and speech during calls and conversations.
constexpr int kQuietLowDb = 40;
constexpr int kQuietHighDb = 46;
constexpr int kSpeechLowDb = 50;
// 70 dB becomes a level of 10,000,000, which fits the 32 bits that two registers hold.
constexpr int kSpeechHighDb = 70;

std::string ErrorText(std::uint16_t address, ErrorCode code) {
    return protocol::ResponseWire({ResponsePrefix::Err, address, static_cast<std::uint16_t>(code)});
}

std::uint16_t WithBit(std::uint16_t value, std::uint16_t bit, bool on) {
    return static_cast<std::uint16_t>(on ? value | bit : value & ~bit);
}

// Every unit but Station1 maps to 1, so System has to be handled before this is called.
std::size_t StationIndex(protocol::Unit unit) { return unit == protocol::Unit::Station1 ? 0 : 1; }

}  // namespace

// scenario_ and random_ read options_, not the moved-from parameter, so options_ must be declared
// ahead of them in the class.
Unit::Unit(UnitOptions options)
    : options_(std::move(options)), scenario_(options_.scenario), random_(options_.seed) {
    const StoredSettings settings = options_.stateFile.empty()
                                        ? kFactorySettings
                                        : LoadState(options_.stateFile, kFactorySettings);
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        channels_[i].effective = settings.volumes[i];
        // The register byte is the two's complement of the dB value: -5 is shown as 251.
        channels_[i].shown = static_cast<std::uint8_t>(settings.volumes[i]);
    }
    maxTalkTime_ = settings.maxTalkTime;
    handsetPresence_ = settings.handsetPresence;
    // Advance enters a phase only on a change, so the first one has to be entered here.
    if (const Phase* phase = scenario_.Current()) EnterPhase(*phase);
}

std::string Unit::Answer(std::string_view line) {
    if (line.empty()) return {};
    // Taking the code out disarms it whatever this line turns out to be, even one that fails to
    // parse; an empty line has already returned and leaves it armed. Write gets the old code as an
    // argument and may arm a new one.
    const auto armedCode = std::exchange(armedCode_, std::nullopt);
    const auto command = protocol::ParseCommand(line);
    // No address could be read from the line, so the error carries 0.
    if (!command) return ErrorText(0, ErrorCode::Syntax);
    const auto unit = protocol::UnitOfLetter(command->unitLetter);
    if (!unit) return ErrorText(command->address, ErrorCode::NoSuchUnit);
    const ResponsePrefix prefix = protocol::AnswerPrefix(command->operation, *unit);
    if (command->operation == protocol::Operation::Read) {
        const auto value = Read(*unit, command->address);
        if (!value) return ErrorText(command->address, ErrorCode::NoSuchRegister);
        return protocol::ResponseWire({prefix, command->address, *value});
    }
    if (const auto error = Write(*unit, command->address, command->value, armedCode))
        return ErrorText(command->address, *error);
    // Echoes the value as sent. A volume keeps only the low byte, so a later read can differ.
    return protocol::ResponseWire({prefix, command->address, command->value});
}

void Unit::Advance(std::chrono::milliseconds elapsed) {
    while (elapsed.count() > 0) {
        // Stops at each phase boundary, so that time is counted under the mode that was in force.
        // In the demo scenario, 10 s from the start become steps of 4 s, 4 s and 2 s.
        const auto step = std::min(elapsed, scenario_.UntilNextPhase());
        CountTalkTime(step);
        SampleLevels(step);
        // Fetched before Advance moves the index. It is null without phases, but then Advance
        // returns false and it is not dereferenced.
        const Phase* before = scenario_.Current();
        if (scenario_.Advance(step)) {
            LeavePhase(*before);
            EnterPhase(*scenario_.Current());
        }
        elapsed -= step;
    }
}

// Finds the member behind an address, or nullptr when there is none. Volume registers are not
// covered, so callers try ChannelAt first.
std::uint16_t* Unit::PlainRegister(protocol::Unit unit, std::uint16_t address) {
    if (unit == protocol::Unit::System) {
        switch (address) {
            case sysreg::kMode:
                return &mode_;
            case sysreg::kStatus:
                return &status_;
            case sysreg::kIdentity:
                return &identity_;
            case sysreg::kMeterControl:
                return &meterControl_;
            case sysreg::kInputs:
                return &inputs_;
            case sysreg::kTalkTime:
                return &talkSeconds_;
            case sysreg::kCommandCode:
                return &commandCode_;
            case sysreg::kMuteControl:
                return &muteControl_;
            case sysreg::kCommandKey:
                return &commandKey_;
            case sysreg::kOverload:
                return &overload_;
            case sysreg::kHandsetPresence:
                return &handsetPresence_;
            case sysreg::kMaxTalkTime:
                return &maxTalkTime_;
            default:
                return nullptr;
        }
    }
    Station& station = stations_[StationIndex(unit)];
    switch (address) {
        case stationreg::kLevelBar:
            return &station.levelBar;
        case stationreg::kMeterSetupA:
            return &station.meterSetupA;
        case stationreg::kMeterSetupB:
            return &station.meterSetupB;
        case stationreg::kLevelHigh:
            return &station.levelHigh;
        case stationreg::kLevelLow:
            return &station.levelLow;
        default:
            return nullptr;
    }
}

const std::uint16_t* Unit::PlainRegister(protocol::Unit unit, std::uint16_t address) const {
    // The other overload picks an address and writes nothing, so casting const away changes no
    // state, and the result is const again.
    return const_cast<Unit*>(this)->PlainRegister(unit, address);
}

std::optional<std::uint16_t> Unit::Read(protocol::Unit unit, std::uint16_t address) const {
    if (const auto channel = protocol::ChannelAt(unit, address)) {
        const Channel& c = channels_[static_cast<std::size_t>(*channel)];
        // A written volume reads back at once, before it takes effect.
        return c.available ? c.shown : protocol::kVolumeUnavailable;
    }
    if (const std::uint16_t* reg = PlainRegister(unit, address)) return *reg;
    return std::nullopt;
}

// Bypasses the range checks and read-only rules of Write. A volume set here takes effect without
// ApplyVolume; a low byte of kVolumeUnavailable makes the channel unavailable and leaves its
// effective volume as it was.
bool Unit::Set(protocol::Unit unit, std::uint16_t address, std::uint16_t value) {
    if (const auto channel = protocol::ChannelAt(unit, address)) {
        Channel& c = channels_[static_cast<std::size_t>(*channel)];
        const auto low = static_cast<std::uint8_t>(value & 0xFFU);
        c.available = low != protocol::kVolumeUnavailable;
        if (c.available) {
            c.shown = low;
            c.effective = static_cast<std::int8_t>(low);
        }
        return true;
    }
    std::uint16_t* reg = PlainRegister(unit, address);
    if (reg == nullptr) return false;
    // Mode and talk time go through their setters, which also look after the fraction of a second.
    if (reg == &mode_) {
        SetMode(value);
    } else if (reg == &talkSeconds_) {
        SetTalkTime(value);
    } else {
        *reg = value;
    }
    return true;
}

std::int8_t Unit::EffectiveVolume(protocol::Channel channel) const {
    return channels_[static_cast<std::size_t>(channel)].effective;
}

bool Unit::MeterRunning() const { return meterStarted_ && meterControl_ == protocol::kMeterOn; }

// Cases that break reach the common store at the end; those that return have refused the value or
// dealt with it themselves.
std::optional<ErrorCode> Unit::Write(protocol::Unit unit, std::uint16_t address,
                                     std::uint16_t value, std::optional<std::uint16_t> armedCode) {
    if (const auto channel = protocol::ChannelAt(unit, address))
        return WriteVolume(*channel, value);
    std::uint16_t* reg = PlainRegister(unit, address);
    if (reg == nullptr) return ErrorCode::NoSuchRegister;
    if (unit == protocol::Unit::System) {
        switch (address) {
            case sysreg::kMode:
            case sysreg::kStatus:
            case sysreg::kIdentity:
            case sysreg::kInputs:
                return ErrorCode::ReadOnly;
            case sysreg::kMeterControl:
                if (value != protocol::kMeterOn && value != protocol::kMeterOff)
                    return ErrorCode::OutOfRange;
                // Switching the meter on again is then not enough to resume: StartMeter has to run
                // again.
                if (value == protocol::kMeterOff) meterStarted_ = false;
                break;
            case sysreg::kTalkTime:
                SetTalkTime(value);
                return std::nullopt;
            case sysreg::kCommandCode:
                armedCode_ = value;
                break;
            case sysreg::kCommandKey:
                *reg = value;
                // The key is stored and answered without an error even when no code is armed or it
                // does not match; nothing runs then. A code, a read and then the key also run
                // nothing, since the read used up the code.
                if (armedCode && value == options_.commandKey) return Run(*armedCode);
                return std::nullopt;
            case sysreg::kOverload:
                if (value != 0) return ErrorCode::OutOfRange;
                break;
            case sysreg::kHandsetPresence:
                if (!AcceptsHandsetPresence(value)) return ErrorCode::OutOfRange;
                break;
            case sysreg::kMaxTalkTime:
                if (!AcceptsMaxTalkTime(value)) return ErrorCode::OutOfRange;
                break;
            default:
                break;
        }
    } else {
        switch (address) {
            case stationreg::kLevelBar:
                return ErrorCode::ReadOnly;
            case stationreg::kLevelHigh:
            case stationreg::kLevelLow:
                // Zero clears one half of the held peak; both halves must be cleared to restart it
                // from nothing.
                if (value != 0) return ErrorCode::OutOfRange;
                break;
            default:
                break;
        }
    }
    *reg = value;
    return std::nullopt;
}

std::optional<ErrorCode> Unit::WriteVolume(protocol::Channel channel, std::uint16_t value) {
    Channel& c = channels_[static_cast<std::size_t>(channel)];
    if (!c.available) return ErrorCode::ReadOnly;
    const auto low = static_cast<std::uint8_t>(value & 0xFFU);
    // The byte is judged as signed, so 251 counts as -5 dB; the high byte of the value is ignored.
    if (!AcceptsVolume(static_cast<std::int8_t>(low))) return ErrorCode::OutOfRange;
    c.shown = low;
    return std::nullopt;
}

// A code that matches no case changes nothing and reports no error.
std::optional<ErrorCode> Unit::Run(std::uint16_t code) {
    switch (static_cast<protocol::CommandCode>(code)) {
        case protocol::CommandCode::Store:
            // Without a state file the command succeeds and writes nothing.
            if (!options_.stateFile.empty() && !SaveState(options_.stateFile, Settings()))
                return ErrorCode::StoreFailed;
            break;
        case protocol::CommandCode::StartMeter:
            meterStarted_ = true;
            break;
        case protocol::CommandCode::ApplyVolume:
            for (Channel& c : channels_) c.effective = static_cast<std::int8_t>(c.shown);
            break;
        case protocol::CommandCode::ApplyMute:
            status_ = WithBit(status_, protocol::kStatusMute,
                              protocol::MuteLineAfterCommand(muteControl_));
            break;
    }
    return std::nullopt;
}

StoredSettings Unit::Settings() const {
    StoredSettings settings;
    // Takes the volumes in effect, so one that was written but not yet applied is not stored.
    for (std::size_t i = 0; i < channels_.size(); ++i) settings.volumes[i] = channels_[i].effective;
    settings.maxTalkTime = maxTalkTime_;
    settings.handsetPresence = handsetPresence_;
    return settings;
}

void Unit::SetMode(std::uint16_t value) {
    // The timer restarts when a conversation begins, not on a change between two conversation
    // modes. Leaving a conversation keeps its last time readable.
    if (!IsConversation(mode_) && IsConversation(value)) SetTalkTime(0);
    mode_ = value;
}

void Unit::SetTalkTime(std::uint16_t seconds) {
    talkSeconds_ = seconds;
    // Dropping the fraction makes the next count come a full second later.
    talkFraction_ = std::chrono::milliseconds{0};
}

// Whole seconds are taken from the fraction: 2500 ms from zero adds 2 and leaves 500 ms. The count
// stops at 65535 rather than wrap. Reaching the limit sets the waiting mode, which ends the loop,
// while the scenario's phase runs on for its own time. A limit of 0, which Write refuses but Set
// lets in, means none.
void Unit::CountTalkTime(std::chrono::milliseconds step) {
    if (!IsConversation(mode_) || scenario_.HoldsTalk()) return;
    talkFraction_ += step;
    while (talkFraction_ >= std::chrono::seconds(1) && IsConversation(mode_)) {
        talkFraction_ -= std::chrono::seconds(1);
        if (talkSeconds_ < 0xFFFF) ++talkSeconds_;
        if (maxTalkTime_ != 0 && talkSeconds_ >= maxTalkTime_) SetMode(mode::kWaiting);
    }
}

void Unit::SampleLevels(std::chrono::milliseconds step) {
    if (!MeterRunning()) {
        // Part of a period from before a stop must not count towards the first sample after a
        // restart.
        sinceLevelSample_ = std::chrono::milliseconds{0};
        return;
    }
    sinceLevelSample_ += step;
    // Takes one sample per full period and carries the remainder to the next call.
    for (; sinceLevelSample_ >= kLevelSamplePeriod; sinceLevelSample_ -= kLevelSamplePeriod) {
        for (Station& station : stations_) SampleLevel(station);
    }
}

// The level pair keeps the highest level since it was cleared, while the bar shows the latest
// sample. 60 dB gives 1,000,000, split into 15 in levelHigh and 16960 in levelLow; a later 50 dB
// (100,000) leaves those and moves the bar to 50.
void Unit::SampleLevel(Station& station) {
    const bool speech = IsCallOrConversation(mode_);
    const int low = speech ? kSpeechLowDb : kQuietLowDb;
    const int high = speech ? kSpeechHighDb : kQuietHighDb;
    // The + 1 makes the upper bound reachable: 40 to 46 needs remainders of 0 to 6.
    const int dB = low + static_cast<int>(random_() % static_cast<unsigned>(high - low + 1));
    const auto level = static_cast<std::uint32_t>(std::lround(std::pow(10.0, dB / 10.0)));
    const std::uint32_t held = (std::uint32_t{station.levelHigh} << 16U) | station.levelLow;
    const std::uint32_t peak = std::max(held, level);
    station.levelHigh = static_cast<std::uint16_t>(peak >> 16U);
    station.levelLow = static_cast<std::uint16_t>(peak & 0xFFFFU);
    station.levelBar = static_cast<std::uint16_t>(dB);
}

void Unit::EnterPhase(const Phase& phase) {
    SetMode(phase.mode);
    inputs_ = phase.inputs;
    status_ = WithBit(status_, protocol::kStatusPowerSaving, phase.powerSaving);
    // Raised but not cleared here, so an overload set from outside lasts through phases that have
    // none of their own.
    if (phase.overload) overload_ = WithBit(overload_, protocol::kOverloadBit, true);
}

void Unit::LeavePhase(const Phase& phase) {
    if (phase.overload) overload_ = WithBit(overload_, protocol::kOverloadBit, false);
}

}  // namespace kabinvox::sim
