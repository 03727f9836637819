/*
 * Builds the text of command lines: HexAtLeast formats the numbers, and the builders put the
 * letter, unit and spaces around them. No state is kept between calls. The texts come back without
 * kLineEnd, so whoever sends a line has to add it.
 */
#include "protocol/Protocol.h"

#include <cassert>

namespace kabinvox::protocol {

std::string HexAtLeast(std::int64_t value, int minDigits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Narrowing to 32 bits keeps the two's complement of a negative number: -5 becomes FFFFFFFB.
    auto bits = static_cast<std::uint32_t>(value);
    std::string reversed;
    do {
        reversed.push_back(kDigits[bits & 0xFU]);
        bits >>= 4U;
    } while (bits != 0);
    while (static_cast<int>(reversed.size()) < minDigits) reversed.push_back('0');
    return {reversed.rbegin(), reversed.rend()};
}

std::string ReadCommand(Unit unit, std::uint16_t address) {
    return std::string{'r', static_cast<char>(unit), ' '} + HexAtLeast(address, 4);
}

std::string WriteCommand(Unit unit, std::uint16_t address, std::uint16_t value) {
    return std::string{'w', static_cast<char>(unit), ' '} + HexAtLeast(address, 4) + ' ' +
           HexAtLeast(value, 4);
}

std::string VolumeWrite(Unit station, std::uint16_t volumeRegister, int position) {
    assert(station != Unit::System);
    // Wraps modulo 256, so two digits are enough: position 50 gives -40, written D8, and 96 gives
    // 06.
    const auto level = static_cast<std::uint8_t>(position - kVolumeOffset);
    return std::string{'w', static_cast<char>(station), ' '} + HexAtLeast(volumeRegister, 4) +
           " 00" + HexAtLeast(level, 2);
}

std::string MaxTalkTimeWrite(std::int32_t minutes) {
    return "ws " + HexAtLeast(sysreg::kMaxTalkTime, 4) + " 0" +
           HexAtLeast(std::int64_t{minutes} * 60, 3);
}

std::string TalkTimerPresetWrite(std::int32_t minutes) {
    // One minute gives 55, written 0037; zero minutes would give -5 and eight digits after the
    // fixed 0.
    return "ws " + HexAtLeast(sysreg::kTalkTime, 4) + " 0" +
           HexAtLeast(std::int64_t{minutes} * 60 - 5, 3);
}

std::array<std::string, 2> ControllerCommand(CommandCode code, std::uint16_t commandKey) {
    return {WriteCommand(Unit::System, sysreg::kCommandCode, static_cast<std::uint16_t>(code)),
            WriteCommand(Unit::System, sysreg::kCommandKey, commandKey)};
}

}  // namespace kabinvox::protocol
