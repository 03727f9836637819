#pragma once
// The scripted life of the simulated unit: a cycle of phases (mode, inputs, power saving,
// overload) that a person watching the panel sees one indicator after another.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "protocol/Protocol.h"

namespace kabinvox::sim {

enum class ScenarioName : std::uint8_t {
    Still,  // nothing happens unless the panel or a test makes it happen
    Demo,   // a driver's call, a loudspeaker talk, a passenger's call, a handset talk, power saving
    Calls,  // every kind of call and conversation in turn, each followed by waiting
    Talk,   // one loudspeaker conversation, held: its talk timer neither counts nor ends it
};

// The names the command line accepts, in the order the help lists them.
constexpr std::string_view kScenarioNames[] = {"still", "demo", "calls", "talk"};
std::optional<ScenarioName> ScenarioByName(std::string_view name);

// The values of the mode register that the scenarios and the talk timer care about.
namespace mode {
constexpr std::uint16_t kWaiting = protocol::kModeWaiting;
constexpr std::uint16_t kSpeakerSpeaker = 1;
constexpr std::uint16_t kSpeakerHandset = 2;
constexpr std::uint16_t kHandsetSpeaker = 3;
constexpr std::uint16_t kHandsetHandset = 4;
constexpr std::uint16_t kCallDriverButton = 5;
constexpr std::uint16_t kCallPassengerButton = 6;
constexpr std::uint16_t kCallDriverHandset = 7;
constexpr std::uint16_t kCallPassengerHandset = 8;
constexpr std::uint16_t kPowerSaving = protocol::kModePowerSaving;
}  // namespace mode

constexpr bool IsConversation(std::uint16_t m) {
    return m >= mode::kSpeakerSpeaker && m <= mode::kHandsetHandset;
}
constexpr bool IsCallOrConversation(std::uint16_t m) {
    return m >= mode::kSpeakerSpeaker && m <= mode::kCallPassengerHandset;
}

// What the unit looks like for one stretch of a scenario.
struct Phase {
    std::chrono::milliseconds duration{0};
    std::uint16_t mode = mode::kWaiting;
    std::uint16_t inputs = 0;
    bool powerSaving = false;
    bool overload = false;  // raised when the phase begins, dropped when it ends
};

// Walks through one scenario's phases in a loop; owned by the Unit, which applies each phase.
class Scenario {
  public:
    explicit Scenario(ScenarioName name);

    // The phase the unit is in, or nullptr for a scenario without phases.
    const Phase* Current() const;
    // Time left in the current phase; max() for a scenario without phases.
    std::chrono::milliseconds UntilNextPhase() const;
    // Moves time on by a step of at most UntilNextPhase(); true when that began the next phase.
    bool Advance(std::chrono::milliseconds step);
    // The conversation goes on however long it lasts: the talk time stays as it is.
    bool HoldsTalk() const { return holdsTalk_; }

  private:
    std::span<const Phase> phases_;
    bool holdsTalk_ = false;
    std::size_t index_ = 0;
    std::chrono::milliseconds inPhase_{0};
};

}  // namespace kabinvox::sim
