#pragma once
// A unit against a profile, as plain values: what the unit's answers say of each setting, how
// each compares with the profile, and the apply: for each setting the lines the operator's
// control sends and the read that shows whether the unit took them. Whoever owns the line
// sends and reads; nothing here waits or sends.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/AnswerLog.h"
#include "protocol/Protocol.h"
#include "protocol/Sequences.h"
#include "unit/UnitProfile.h"

namespace kabinvox::unit {

// What the unit's answer to a setting's read says.
enum class ReadState : std::uint8_t {
    Read,             // value holds the setting
    NoAnswer,         // no answer came
    Refused,          // "Err"; raw holds its value
    Unavailable,      // a volume channel the unit does not have
    NoVolumesInMode,  // a volume while the unit waits, when no volume shows
    OutOfRange,       // a value no profile holds: a volume in dB, a maximum talk time in seconds
};

struct Reading {
    ReadState state = ReadState::NoAnswer;
    int value = 0;  // Read: dB, minutes or the presence bits; OutOfRange: dB or seconds
    std::uint16_t raw = 0;
    friend bool operator==(const Reading&, const Reading&) = default;
};

// The volume channel a setting is; none for the handsets and the maximum talk time.
std::optional<protocol::Channel> ChannelOf(Setting setting);
// The line that reads the setting's register, as the poll's refresh sends it.
std::string ReadLineOf(Setting setting);
// What an answer to that line says; `mode` is the unit's mode as last read, since no volume
// shows while the unit waits.
Reading ReadingOf(Setting setting, const std::optional<protocol::ResponseLine>& answer,
                  std::int32_t mode);

// The unit's settings as one read gave them; filled by whoever reads the unit.
struct UnitReading {
    std::array<Reading, kSettingCount> settings{};
    std::optional<std::uint16_t> identity;  // the answer to the identity read
    std::int32_t mode = protocol::kNoModeYet;

    Reading& operator[](Setting s) { return settings[static_cast<std::size_t>(s)]; }
    const Reading& operator[](Setting s) const { return settings[static_cast<std::size_t>(s)]; }
};

// The unit's settings as the answers logged since `since` give them; the identity is the answer
// to the connect's read, which comes before any poll.
UnitReading UnitReadingFrom(const protocol::AnswerLog& log, std::size_t since);

// The profile a unit's read gives: what was read, the rest absent; the identity for the record.
UnitProfile ProfileOf(const UnitReading& unit);

enum class Comparison : std::uint8_t {
    NotInProfile,  // the profile has no value there
    Equal,
    Differs,        // the unit reads another value, or one no profile holds
    NotComparable,  // the unit gave no value: see the reading
};

struct SettingComparison {
    Comparison result = Comparison::NotInProfile;
    std::optional<int> wanted;  // the profile's value
    Reading unit;
};
using Comparisons = std::array<SettingComparison, kSettingCount>;

// The unit against the profile, setting by setting in kSettings' order.
Comparisons Compare(const UnitReading& unit, const UnitProfile& profile);
// Whether every value the profile has reads the same on the unit.
bool AllEqual(const Comparisons& comparisons);

enum class ApplyOutcome : std::uint8_t {
    NotInProfile,
    AlreadyEqual,   // nothing sent
    Set,            // sent and read back as asked
    Refused,        // the unit answered "Err", or reads back another value: kept says which
    NotApplicable,  // the unit has no such value now: a volume while it waits, a missing channel
    NotDone,        // the unit stopped answering before this setting was set and read back
};

enum class StoreOutcome : std::uint8_t {
    NotAsked,
    Stored,
    Refused,  // the unit answered "Err"
    Skipped,  // not sent, as a setting was not set as asked
    NotDone,  // no answer came
};

struct SettingResult {
    ApplyOutcome outcome = ApplyOutcome::NotInProfile;
    std::optional<int> wanted;
    Reading before;
    Reading kept;  // Refused: what the read-back showed
};

// One setting's lines: its control's lines, then the read that shows the value taken, unless
// the control's lines end with that read.
struct ApplyStep {
    Setting setting;
    int wanted;
    protocol::Lines lines;
    std::string readBack;
};

// The step that sets one setting to a value: its control's lines and its read-back.
ApplyStep StepFor(Setting setting, int wanted, std::uint16_t commandKey);

// An apply of a profile to a unit, in the order a technician sets the values: the steps to
// send, in order, each step's outcome as its owner reports it, then the store when asked and
// every applicable value was set as asked. Owned by whoever drives the line.
class ApplyPlan {
  public:
    ApplyPlan(const UnitReading& unit, const UnitProfile& profile, std::uint16_t commandKey,
              bool store);

    const std::vector<ApplyStep>& Steps() const { return steps_; }
    // The step's outcome: whether its lines went without an "Err" (an echo lost on the line
    // refuses nothing), and the answer to its read-back, if one came.
    void Record(std::size_t step, bool linesTaken,
                const std::optional<protocol::ResponseLine>& readBack);

    // The store's lines, when it is asked and every setting is as asked.
    std::optional<protocol::Lines> StoreLines() const;
    // Whether the unit answered the store's lines without "Err"; none: no answer came.
    void RecordStore(std::optional<bool> taken);

    const std::array<SettingResult, kSettingCount>& Results() const { return results_; }
    StoreOutcome Store() const { return store_; }
    // Every applicable value reads back as asked, and the store, when asked, was taken.
    bool AllAsAsked() const;
    // A setting or the store was left undone because the unit stopped answering.
    bool Unfinished() const;

  private:
    // No setting was refused or left undone.
    bool SettingsAsAsked() const;

    std::int32_t mode_;
    std::uint16_t commandKey_;
    std::vector<ApplyStep> steps_;
    std::array<SettingResult, kSettingCount> results_{};
    StoreOutcome store_;
};

}  // namespace kabinvox::unit
