#pragma once
// The unit's line grammar: unit letters, register map, command texts and response lines.
// No other file spells a register address or a command text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ShownText.h"

namespace kabinvox::protocol {

enum class Unit : char {
    System = 's',
    Station1 = '1',  // the driver's voice processor
    Station2 = '2',  // the passenger's voice processor
};

// System registers (unit "s").
namespace sysreg {
constexpr std::uint16_t kMode = 0x0000;
constexpr std::uint16_t kStatus = 0x0001;
constexpr std::uint16_t kIdentity = 0x0004;  // read once at connect, never interpreted
constexpr std::uint16_t kMeterControl = 0x0005;
constexpr std::uint16_t kInputs = 0x000E;
constexpr std::uint16_t kTalkTime = 0x000F;
constexpr std::uint16_t kCommandCode = 0x0010;
constexpr std::uint16_t kMuteControl = 0x0011;
constexpr std::uint16_t kCommandKey = 0x0012;
constexpr std::uint16_t kOverload = 0x001A;
constexpr std::uint16_t kHandsetPresence = 0x005E;
constexpr std::uint16_t kMaxTalkTime = 0x005F;
}  // namespace sysreg

// Voice-processor registers, the same map for both stations.
namespace stationreg {
constexpr std::uint16_t kLevelBar = 0x0072;
constexpr std::uint16_t kHandsetVolume = 0x0238;
constexpr std::uint16_t kSpeakerVolume = 0x023A;
constexpr std::uint16_t kMeterSetupA = 0x0E00;
constexpr std::uint16_t kMeterSetupB = 0x0E02;
constexpr std::uint16_t kLevelHigh = 0x0E80;
constexpr std::uint16_t kLevelLow = 0x0E82;
}  // namespace stationreg

// Status bits (register 0x0001).
constexpr std::uint16_t kStatusPowerSaving = 0x0001;
constexpr std::uint16_t kStatusMute = 0x0002;
// Input bits (register 0x000E).
constexpr std::uint16_t kInputPassengerHandset = 0x0001;
constexpr std::uint16_t kInputDriverHandset = 0x0010;
constexpr std::uint16_t kInputPassengerButton = 0x0100;
constexpr std::uint16_t kInputDriverButton = 0x1000;
// Handset presence bits (register 0x005E).
constexpr std::uint16_t kPresenceDriver = 0x0001;
constexpr std::uint16_t kPresencePassenger = 0x0002;
// The words for which handsets are fitted, each at the index of the presence bits it stands for,
// as scripts and profile files spell them.
constexpr std::array<std::string_view, 4> kHandsetWords = {"NONE", "DRIVER", "PASSENGER", "BOTH"};
static_assert(kPresenceDriver == 1 && kPresencePassenger == 2);
// Overload bit (register 0x001A).
constexpr std::uint16_t kOverloadBit = 0x0001;

// Meter setup values written when the level meter starts, and register 0x0005's two values.
constexpr std::uint16_t kMeterSetupAValue = 0x0006;
constexpr std::uint16_t kMeterSetupBValue = 0x000B;
constexpr std::uint16_t kMeterOn = 0x0000;
constexpr std::uint16_t kMeterOff = 0x0001;

// Controller command codes, written to 0x0010 and confirmed by the command key in 0x0012.
enum class CommandCode : std::uint16_t {
    Store = 1,
    StartMeter = 4,
    ApplyVolume = 6,
    ApplyMute = 8,
};

// The key the unit expects after every command code, unless the settings give another.
constexpr std::uint16_t kDefaultCommandKey = 0xA5C3;

// Volume positions of the sliders and steppers: position = dB + 90.
constexpr int kVolumeMin = 50;
constexpr int kVolumeMax = 96;
constexpr int kVolumeOffset = 90;
constexpr std::uint8_t kVolumeUnavailable = 0xA6;  // -90 dB: the channel does not exist

// Ends every command line and every answer line.
constexpr char kLineEnd = '\r';

// Upper-case hexadecimal with zero fill to at least minDigits; a negative number is written
// as its 32-bit two's complement.
std::string HexAtLeast(std::int64_t value, int minDigits);

// "r" unit " " address: 7 characters.
std::string ReadCommand(Unit unit, std::uint16_t address);
// "w" unit " " address " " value: 12 characters.
std::string WriteCommand(Unit unit, std::uint16_t address, std::uint16_t value);

// "w1 023A 00" and the two digits of (position - 90) mod 256.
std::string VolumeWrite(Unit station, std::uint16_t volumeRegister, int position);
// "ws 005F 0" and at least three digits of minutes * 60.
std::string MaxTalkTimeWrite(std::int32_t minutes);
// "ws 000F 0" and at least three digits of minutes * 60 - 5.
std::string TalkTimerPresetWrite(std::int32_t minutes);

// The two lines of a controller command: the code, then the key.
std::array<std::string, 2> ControllerCommand(CommandCode code, std::uint16_t commandKey);

// The nine response prefixes, in the order the receiver tests them.
enum class ResponsePrefix : std::uint8_t { R1, R2, Rs, Rf, W1, W2, Ws, Wf, Err };
constexpr std::array<std::string_view, 9> kResponsePrefixes = {"r1>", "r2>", "rs>", "rf>", "w1>",
                                                               "w2>", "ws>", "wf>", "Err"};
constexpr std::string_view PrefixText(ResponsePrefix prefix) {
    return kResponsePrefixes[static_cast<std::size_t>(prefix)];
}

// One parsed answer of the unit.
struct ResponseLine {
    ResponsePrefix prefix = ResponsePrefix::Err;
    std::uint16_t address = 0;
    std::uint16_t value = 0;
    friend bool operator==(const ResponseLine&, const ResponseLine&) = default;
};

// Items of the mode display, by the mode register's value (UTF-8); the blank item is no text.
constexpr int kModeWaiting = 0;
constexpr int kModePowerSaving = 9;
constexpr int kModeBlank = 10;
// Whether the window shows a volume byte the unit reports: not for a channel the unit does not
// have, and for no channel while the unit waits.
constexpr bool VolumeShown(std::uint8_t b, std::int32_t mode) {
    return b != kVolumeUnavailable && mode != kModeWaiting;
}
// No mode read yet on this connection: outside every item, so the first mode read shows.
constexpr int kNoModeYet = 100;
constexpr std::array<std::string_view, 11> kModeItems = {
    KABINVOX_SHOWN_TEXT("Mode", "Ожидание"),
    KABINVOX_SHOWN_TEXT("Mode", "Разговор:  грмк. св. - грмк. св."),
    KABINVOX_SHOWN_TEXT("Mode", "Разговор: громк. св. - трубка"),
    KABINVOX_SHOWN_TEXT("Mode", "Разговор: трубка - громк. св."),
    KABINVOX_SHOWN_TEXT("Mode", "Разговор: трубка - трубка"),
    KABINVOX_SHOWN_TEXT("Mode", "Вызов: кнопка водителя"),
    KABINVOX_SHOWN_TEXT("Mode", "Вызов кнопка пассажира"),
    KABINVOX_SHOWN_TEXT("Mode", "Вызов трубка водителя"),
    KABINVOX_SHOWN_TEXT("Mode", "Вызов трубка пассажира"),
    KABINVOX_SHOWN_TEXT("Mode", "Энергосбережение"),
    "                                ",
};

}  // namespace kabinvox::protocol

namespace kabinvox::protocol {

enum class Station : std::uint8_t { Driver = 0, Passenger = 1 };

// The four volume channels, in the panel's order.
enum class Channel : std::uint8_t {
    DriverSpeaker = 0,
    DriverHandset = 1,
    PassengerSpeaker = 2,
    PassengerHandset = 3
};

struct ChannelRegister {
    Unit unit;
    std::uint16_t address;
    bool handset;
};
constexpr std::array<ChannelRegister, 4> kChannelRegisters = {{
    {Unit::Station1, stationreg::kSpeakerVolume, false},
    {Unit::Station1, stationreg::kHandsetVolume, true},
    {Unit::Station2, stationreg::kSpeakerVolume, false},
    {Unit::Station2, stationreg::kHandsetVolume, true},
}};
constexpr const ChannelRegister& RegisterOf(Channel channel) {
    return kChannelRegisters[static_cast<std::size_t>(channel)];
}
// The channel whose volume register a unit has at address, or nullopt.
constexpr std::optional<Channel> ChannelAt(Unit unit, std::uint16_t address) {
    for (std::size_t i = 0; i < kChannelRegisters.size(); ++i) {
        if (kChannelRegisters[i].unit == unit && kChannelRegisters[i].address == address)
            return static_cast<Channel>(i);
    }
    return std::nullopt;
}

}  // namespace kabinvox::protocol
