/*
 * Turns the unit's logged answers into one reading per setting, and those readings into a profile,
 * a comparison or a plan of what to send. Building a plan settles at once the settings that need
 * no sending and makes steps for the others. The plan's owner sends a step's lines, reports the
 * read-back through Record, then asks for the store's lines and reports their result. Pending
 * steps count as not done, so the store's lines are withheld until the steps are recorded as set.
 */
#include "unit/ProfilePlan.h"

#include <algorithm>

namespace kabinvox::unit {

namespace {

namespace p = protocol;

constexpr int kSecondsPerMinute = 60;

SettingResult& ResultOf(std::array<SettingResult, kSettingCount>& results, Setting setting) {
    return results[static_cast<std::size_t>(setting)];
}

}  // namespace

std::optional<p::Channel> ChannelOf(Setting setting) {
    switch (setting) {
        case Setting::DriverSpeaker:
            return p::Channel::DriverSpeaker;
        case Setting::DriverHandset:
            return p::Channel::DriverHandset;
        case Setting::PassengerSpeaker:
            return p::Channel::PassengerSpeaker;
        case Setting::PassengerHandset:
            return p::Channel::PassengerHandset;
        case Setting::Handsets:
        case Setting::MaxTalkTime:
            break;
    }
    return std::nullopt;
}

// UnitReadingFrom looks answers up in the log by this text, so it must match the line that was
// sent. Past the channel branch just the handsets and the talk time remain, hence the two-way
// choice.
std::string ReadLineOf(Setting setting) {
    if (const auto channel = ChannelOf(setting)) {
        const p::ChannelRegister& reg = p::RegisterOf(*channel);
        return p::ReadCommand(reg.unit, reg.address);
    }
    return p::ReadCommand(p::Unit::System, setting == Setting::Handsets
                                               ? p::sysreg::kHandsetPresence
                                               : p::sysreg::kMaxTalkTime);
}

Reading ReadingOf(Setting setting, const std::optional<p::ResponseLine>& answer,
                  std::int32_t mode) {
    if (!answer) return {};
    const std::uint16_t raw = answer->value;
    // Tested before the value is interpreted, since the value beside "Err" is not the setting's.
    if (answer->prefix == p::ResponsePrefix::Err) return {ReadState::Refused, 0, raw};
    if (setting == Setting::Handsets)
        return {ReadState::Read, raw & (p::kPresenceDriver | p::kPresencePassenger), raw};
    if (setting == Setting::MaxTalkTime) {
        // The register counts seconds: 300 gives 5 minutes if that is in range, while 90 leaves a
        // remainder of 30 and is reported as 90 seconds, out of range.
        const int minutes = raw / kSecondsPerMinute;
        if (raw % kSecondsPerMinute == 0 && InRange(setting, minutes))
            return {ReadState::Read, minutes, raw};
        return {ReadState::OutOfRange, raw, raw};
    }
    const auto b = static_cast<std::uint8_t>(raw & 0xFFU);
    if (b == p::kVolumeUnavailable) return {ReadState::Unavailable, 0, raw};
    if (!p::VolumeShown(b, mode)) return {ReadState::NoVolumesInMode, 0, raw};
    // The low byte is a signed number of dB: 0xF6 reads as -10.
    const int dB = static_cast<std::int8_t>(b);
    return {InRange(setting, dB) ? ReadState::Read : ReadState::OutOfRange, dB, raw};
}

UnitReading UnitReadingFrom(const p::AnswerLog& log, std::size_t since) {
    UnitReading unit;
    // The mode is looked up before the settings because ReadingOf needs it to judge the volumes.
    const auto mode = log.AnswerSince(p::ReadCommand(p::Unit::System, p::sysreg::kMode), since);
    unit.mode = mode ? mode->value : p::kNoModeYet;
    for (const Setting setting : kSettings)
        unit[setting] = ReadingOf(setting, log.AnswerSince(ReadLineOf(setting), since), unit.mode);
    if (const auto identity = log.AnswerSince(p::ConnectLines().front(), 0);
        identity && identity->prefix != p::ResponsePrefix::Err)
        unit.identity = identity->value;
    return unit;
}

UnitProfile ProfileOf(const UnitReading& unit) {
    UnitProfile profile;
    for (const Setting setting : kSettings) {
        if (unit[setting].state == ReadState::Read) profile[setting] = unit[setting].value;
    }
    if (unit.identity) profile.unitVersion = p::HexAtLeast(*unit.identity, 4);
    return profile;
}

Comparisons Compare(const UnitReading& unit, const UnitProfile& profile) {
    Comparisons comparisons{};
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        SettingComparison& c = comparisons[i];
        c.wanted = profile.values[i];
        // Filled in before the test for a wanted value, so a setting absent from the profile still
        // carries the unit's reading.
        c.unit = unit.settings[i];
        if (!c.wanted) continue;
        switch (c.unit.state) {
            case ReadState::Read:
                c.result = c.unit.value == *c.wanted ? Comparison::Equal : Comparison::Differs;
                break;
            case ReadState::OutOfRange:
                // The numbers are not compared, as their units may differ: a talk time register of
                // 7 has the value 7 in seconds, which would falsely match a wanted 7 minutes.
                c.result = Comparison::Differs;
                break;
            default:
                c.result = Comparison::NotComparable;
                break;
        }
    }
    return comparisons;
}

// A value that could not be compared counts as unequal; a profile without values gives true.
bool AllEqual(const Comparisons& comparisons) {
    return std::ranges::all_of(comparisons, [](const SettingComparison& c) {
        return c.result == Comparison::NotInProfile || c.result == Comparison::Equal;
    });
}

ApplyStep StepFor(Setting setting, int wanted, std::uint16_t commandKey) {
    ApplyStep step{setting, wanted, {}, ReadLineOf(setting)};
    if (const auto channel = ChannelOf(setting)) {
        // The wanted dB is shifted by kVolumeOffset, because VolumeLines does not take the dB
        // figure itself.
        step.lines = p::VolumeLines(*channel, wanted + p::kVolumeOffset, commandKey);
    } else if (setting == Setting::MaxTalkTime) {
        step.lines = p::MaxTalkTimeLines(wanted);
    } else {
        step.lines = p::HandsetPresenceLines((wanted & p::kPresenceDriver) != 0,
                                             (wanted & p::kPresencePassenger) != 0);
    }
    return step;
}

ApplyPlan::ApplyPlan(const UnitReading& unit, const UnitProfile& profile, std::uint16_t commandKey,
                     bool store)
    : mode_(unit.mode),
      commandKey_(commandKey),
      store_(store ? StoreOutcome::Skipped : StoreOutcome::NotAsked) {
    for (const Setting setting : kSettings) {
        SettingResult& result = ResultOf(results_, setting);
        result.wanted = profile[setting];
        result.before = unit[setting];
        if (!result.wanted) continue;
        const int wanted = *result.wanted;
        // Within this switch, break leads on to a step and continue leaves the setting without
        // one.
        switch (result.before.state) {
            case ReadState::Read:
                if (result.before.value == wanted) {
                    result.outcome = ApplyOutcome::AlreadyEqual;
                    continue;
                }
                break;
            case ReadState::OutOfRange:
                break;
            case ReadState::Unavailable:
            case ReadState::NoVolumesInMode:
                result.outcome = ApplyOutcome::NotApplicable;
                continue;
            case ReadState::Refused:
                // A setting whose read was refused is not sent, and it also holds back the store;
                // kept shows the "Err" reading as there will be no read-back.
                result.outcome = ApplyOutcome::Refused;
                result.kept = result.before;
                continue;
            case ReadState::NoAnswer:
                result.outcome = ApplyOutcome::NotDone;
                continue;
        }
        result.outcome = ApplyOutcome::NotDone;  // until its step is recorded
        steps_.push_back(StepFor(setting, wanted, commandKey_));
    }
}

void ApplyPlan::Record(std::size_t step, bool linesTaken,
                       const std::optional<p::ResponseLine>& readBack) {
    const ApplyStep& s = steps_.at(step);
    SettingResult& result = ResultOf(results_, s.setting);
    // Without a read-back the outcome stays NotDone, even if the lines were taken.
    if (!readBack) return;
    // Judged by the mode from the reading the plan was built on, not by a newer one.
    result.kept = ReadingOf(s.setting, readBack, mode_);
    // With -10 wanted, a read-back of -10 gives Set and one of -12 gives Refused with -12 kept.
    // Lines answered with "Err" give Refused even if the value matches.
    const bool asAsked = result.kept.state == ReadState::Read && result.kept.value == s.wanted;
    result.outcome = linesTaken && asAsked ? ApplyOutcome::Set : ApplyOutcome::Refused;
}

// NotApplicable does not count against the plan, so a missing channel does not prevent the store.
bool ApplyPlan::SettingsAsAsked() const {
    return std::ranges::none_of(results_, [](const SettingResult& r) {
        return r.outcome == ApplyOutcome::Refused || r.outcome == ApplyOutcome::NotDone;
    });
}

std::optional<p::Lines> ApplyPlan::StoreLines() const {
    // If the unit already matched the profile there are no steps, and the store's lines are
    // available at once.
    if (store_ == StoreOutcome::NotAsked || !SettingsAsAsked()) return std::nullopt;
    return p::StoreLines(commandKey_);
}

void ApplyPlan::RecordStore(std::optional<bool> taken) {
    store_ = !taken ? StoreOutcome::NotDone : *taken ? StoreOutcome::Stored : StoreOutcome::Refused;
}

bool ApplyPlan::AllAsAsked() const {
    return SettingsAsAsked() &&
           (store_ == StoreOutcome::NotAsked || store_ == StoreOutcome::Stored);
}

// A refused setting leaves the store Skipped, which is not unfinished; before the steps are
// recorded, their NotDone makes this true.
bool ApplyPlan::Unfinished() const {
    return store_ == StoreOutcome::NotDone ||
           std::ranges::any_of(
               results_, [](const SettingResult& r) { return r.outcome == ApplyOutcome::NotDone; });
}

}  // namespace kabinvox::unit
