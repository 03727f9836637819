/*
 * Holds the phase tables as constant arrays and steps through the chosen one by elapsed time. A
 * Scenario keeps a view of its table, the index of the current phase and the time spent in it;
 * after the last phase the index wraps to the first. It changes nothing in the unit itself: the
 * caller asks UntilNextPhase how far it may go, and applies what Current gives when Advance
 * returns true.
 */
#include "tools/sim/Scenario.h"

#include <cassert>

namespace kabinvox::sim {

namespace {

using namespace std::chrono_literals;
using protocol::kInputDriverButton;
using protocol::kInputDriverHandset;
using protocol::kInputPassengerButton;
using protocol::kInputPassengerHandset;

constexpr auto kWait = 4s;
constexpr auto kCall = 4s;
constexpr auto kTalk = 8s;  // long enough to watch the talk time count

// The amplifier overload comes in the loudspeaker conversation, where an amplifier works.
constexpr Phase kDemo[] = {
    {kWait, mode::kWaiting, 0, false, false},
    {kCall, mode::kCallDriverButton, kInputDriverButton, false, false},
    {kTalk, mode::kSpeakerSpeaker, 0, false, true},
    {kCall, mode::kCallPassengerHandset, kInputPassengerHandset, false, false},
    {kTalk, mode::kHandsetHandset, kInputPassengerHandset | kInputDriverHandset, false, false},
    {kWait, mode::kPowerSaving, 0, true, false},
};

// Conversation modes name the driver's end first: "handset - loudspeaker" is the driver on
// the handset.
constexpr auto kShort = 3s;
// Twelve phases of 3 s make a cycle of 36 s. The waiting phase that follows the last conversation
// is the one at the top, reached as the cycle wraps.
constexpr Phase kCalls[] = {
    {kShort, mode::kWaiting, 0, false, false},
    {kShort, mode::kCallDriverButton, kInputDriverButton, false, false},
    {kShort, mode::kSpeakerSpeaker, 0, false, false},
    {kShort, mode::kWaiting, 0, false, false},
    {kShort, mode::kCallPassengerButton, kInputPassengerButton, false, false},
    {kShort, mode::kSpeakerHandset, kInputPassengerHandset, false, false},
    {kShort, mode::kWaiting, 0, false, false},
    {kShort, mode::kCallDriverHandset, kInputDriverHandset, false, false},
    {kShort, mode::kHandsetSpeaker, kInputDriverHandset, false, false},
    {kShort, mode::kWaiting, 0, false, false},
    {kShort, mode::kCallPassengerHandset, kInputPassengerHandset, false, false},
    {kShort, mode::kHandsetHandset, kInputPassengerHandset | kInputDriverHandset, false, false},
};

// A conversation as long as the unit runs, so that the volumes show and keep what is written.
constexpr Phase kHeldTalk[] = {
    {std::chrono::milliseconds::max(), mode::kSpeakerSpeaker, 0, false, false},
};

}  // namespace

std::optional<ScenarioName> ScenarioByName(std::string_view name) {
    // Pairs with kScenarioNames by position, so both lists need the same order and length: "demo"
    // at 1 gives Demo.
    constexpr ScenarioName kByIndex[] = {ScenarioName::Still, ScenarioName::Demo,
                                         ScenarioName::Calls, ScenarioName::Talk};
    for (std::size_t i = 0; i < std::size(kScenarioNames); ++i) {
        if (kScenarioNames[i] == name) return kByIndex[i];
    }
    return std::nullopt;
}

Scenario::Scenario(ScenarioName name) {
    switch (name) {
        case ScenarioName::Still:
            // Leaves the span empty, which the other methods test before they index it.
            break;
        case ScenarioName::Demo:
            phases_ = kDemo;
            break;
        case ScenarioName::Calls:
            phases_ = kCalls;
            break;
        case ScenarioName::Talk:
            phases_ = kHeldTalk;
            holdsTalk_ = true;
            break;
    }
}

const Phase* Scenario::Current() const { return phases_.empty() ? nullptr : &phases_[index_]; }

std::chrono::milliseconds Scenario::UntilNextPhase() const {
    if (phases_.empty()) return std::chrono::milliseconds::max();
    return phases_[index_].duration - inPhase_;
}

// A step past the end of the phase would lose the excess, since the time in the phase restarts at
// zero. In kDemo, steps of 1500 ms and 2500 ms use up the first 4 s: the first returns false, the
// second moves to index 1 and returns true.
bool Scenario::Advance(std::chrono::milliseconds step) {
    if (phases_.empty()) return false;
    assert(step <= UntilNextPhase());
    inPhase_ += step;
    if (inPhase_ < phases_[index_].duration) return false;
    inPhase_ = std::chrono::milliseconds{0};
    index_ = (index_ + 1) % phases_.size();
    return true;
}

}  // namespace kabinvox::sim
