#pragma once
// The simulated unit: its controller's and both voice processors' registers, the controller
// commands, the talk timer, the level meter and the scenario, on a clock its owner advances.
// A plain class without threads or a port; whoever owns it serialises the calls.
//
// Rules the unit keeps:
// - A command line is answered in the response layout: a read with the register's value, a
//   write with the written value echoed, anything else with "Err", the command's address (0000
//   when the line had none) and an ErrorCode as the value. An empty line is not answered.
// - The unit has the controller and the two voice processors, each with its register map; a
//   register outside those maps, or any other unit, is an error.
// - A controller command runs when the line right after the code's write writes the right key
//   to the key register; any other line in between, or a wrong key, drops the code.
// - A volume write shows in the register at once but takes effect (EffectiveVolume) only with
//   the apply-volume command, which applies every volume written since; the store command keeps
//   the volumes in effect, not the ones merely written.
// - The talk timer restarts from 0 when a conversation begins, counts whole seconds during
//   conversations only, keeps its count afterwards, and ends the conversation (mode: waiting)
//   when it reaches the maximum talk time; a scenario that holds its conversation stops it.
// - While the level meter runs (the start-meter command, then the meter control written on;
//   writing it off stops it), each station's level words hold the loudest microphone level since
//   the panel last cleared them; the level bar register holds the latest level in dB.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "protocol/Protocol.h"
#include "tools/sim/Scenario.h"
#include "tools/sim/StateFile.h"

namespace kabinvox::sim {

// How a unit starts; given by its owner at construction.
struct UnitOptions {
    ScenarioName scenario = ScenarioName::Demo;
    std::uint16_t commandKey = protocol::kDefaultCommandKey;
    // Loaded at construction when it exists and written by the store command; empty: the
    // stored settings live only as long as the unit.
    std::filesystem::path stateFile;
    std::uint32_t seed = 1;  // the microphone levels
};

// The value of an "Err" answer.
enum class ErrorCode : std::uint16_t {
    Syntax = 1,          // neither a read nor a write line; the address is 0000
    NoSuchUnit = 2,      // a unit letter other than the controller's and the two stations'
    NoSuchRegister = 3,  // the unit has no register at that address
    ReadOnly = 4,        // the register only reports, or its volume channel is unavailable
    OutOfRange = 5,      // a value the register does not take
    StoreFailed = 6,     // the store command could not write the state file
};

// The value the unit reports in its identity register: the model number in BCD.
constexpr std::uint16_t kIdentityValue = 0x0205;

// Settings of a unit that has never stored any.
constexpr StoredSettings kFactorySettings = {
    {-20, -10, -20, -10}, 600, protocol::kPresenceDriver | protocol::kPresencePassenger};

constexpr auto kLevelSamplePeriod = std::chrono::milliseconds(100);

// The unit itself; owned by a Server, or by a test that drives it directly.
class Unit {
  public:
    explicit Unit(UnitOptions options = {});

    // One command line without its CR; returns the answer with its CR, or "" for an empty line.
    std::string Answer(std::string_view line);

    // Moves the unit's time on: the scenario, the talk timer and the levels.
    void Advance(std::chrono::milliseconds elapsed);

    // What a read line would report; nullopt for a register the unit does not have.
    std::optional<std::uint16_t> Read(protocol::Unit unit, std::uint16_t address) const;
    // The unit's own change of a register, past the checks a written line goes through: any
    // mode, status or input bits, an overload, a level. A volume register takes the low byte
    // both as shown and in effect; kVolumeUnavailable makes the channel unavailable instead, any
    // other byte makes it available again. False for a register the unit does not have.
    bool Set(protocol::Unit unit, std::uint16_t address, std::uint16_t value);

    // The volume the channel runs with, in dB.
    std::int8_t EffectiveVolume(protocol::Channel channel) const;
    bool MeterRunning() const;

  private:
    struct Station {
        std::uint16_t levelBar = 0;
        std::uint16_t meterSetupA = 0;
        std::uint16_t meterSetupB = 0;
        std::uint16_t levelHigh = 0;
        std::uint16_t levelLow = 0;
    };
    struct Channel {
        std::uint8_t shown = 0;  // the register's low byte
        std::int8_t effective = 0;
        bool available = true;
    };

    // The register that holds the whole of what a read reports, or nullptr.
    std::uint16_t* PlainRegister(protocol::Unit unit, std::uint16_t address);
    const std::uint16_t* PlainRegister(protocol::Unit unit, std::uint16_t address) const;

    // A written line's effect; nullopt when the write was taken.
    std::optional<ErrorCode> Write(protocol::Unit unit, std::uint16_t address, std::uint16_t value,
                                   std::optional<std::uint16_t> armedCode);
    std::optional<ErrorCode> WriteVolume(protocol::Channel channel, std::uint16_t value);
    std::optional<ErrorCode> Run(std::uint16_t code);

    void SetMode(std::uint16_t value);
    void SetTalkTime(std::uint16_t seconds);
    void CountTalkTime(std::chrono::milliseconds step);
    void SampleLevels(std::chrono::milliseconds step);
    void SampleLevel(Station& station);
    void EnterPhase(const Phase& phase);
    void LeavePhase(const Phase& phase);
    StoredSettings Settings() const;

    UnitOptions options_;
    std::uint16_t mode_ = mode::kWaiting;
    std::uint16_t status_ = 0;
    std::uint16_t identity_ = kIdentityValue;
    std::uint16_t meterControl_ = protocol::kMeterOff;
    std::uint16_t inputs_ = 0;
    std::uint16_t talkSeconds_ = 0;
    std::uint16_t commandCode_ = 0;
    std::uint16_t muteControl_ = 0;
    std::uint16_t commandKey_ = 0;  // the register: what was last written to it
    std::uint16_t overload_ = 0;
    std::uint16_t handsetPresence_ = 0;
    std::uint16_t maxTalkTime_ = 0;
    std::array<Station, 2> stations_{};
    std::array<Channel, 4> channels_{};
    std::optional<std::uint16_t> armedCode_;
    bool meterStarted_ = false;
    std::chrono::milliseconds talkFraction_{0};
    std::chrono::milliseconds sinceLevelSample_{0};
    Scenario scenario_;
    std::mt19937 random_;
};

}  // namespace kabinvox::sim
