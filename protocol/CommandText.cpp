/*
 * Takes a sent command line apart and decides whether an answer from the unit belongs to it.
 * Answers parses the line, looks up its unit letter, works out the prefix that unit uses for a
 * read or a write, and compares prefix and address with the answer. Nothing is kept between calls.
 * A line that does not parse is matched by an "Err" with address 0 alone.
 */
#include "protocol/CommandText.h"

#include <cstddef>

#include "protocol/HexDigits.h"

namespace kabinvox::protocol {

namespace {
constexpr std::size_t kReadLength = 7;
constexpr std::size_t kWriteLength = 12;
}  // namespace

std::optional<CommandLine> ParseCommand(std::string_view line) {
    // The length test comes first: it makes the first seven characters readable for everything
    // below.
    if (line.size() < kReadLength || line[2] != ' ') return std::nullopt;
    const auto address = ParseHex4(line.substr(3, 4), HexLetters::Upper);
    if (!address) return std::nullopt;
    CommandLine command{Operation::Read, line[1], *address};
    if (line[0] == static_cast<char>(Operation::Read) && line.size() == kReadLength) return command;
    if (line[0] != static_cast<char>(Operation::Write) || line.size() != kWriteLength ||
        line[7] != ' ')
        return std::nullopt;
    const auto value = ParseHex4(line.substr(8, 4), HexLetters::Upper);
    if (!value) return std::nullopt;
    command.operation = Operation::Write;
    command.value = *value;
    return command;
}

std::optional<Unit> UnitOfLetter(char letter) {
    for (const Unit unit : {Unit::System, Unit::Station1, Unit::Station2}) {
        if (static_cast<char>(unit) == letter) return unit;
    }
    return std::nullopt;
}

ResponsePrefix AnswerPrefix(Operation operation, Unit unit) {
    const bool read = operation == Operation::Read;
    switch (unit) {
        case Unit::System:
            return read ? ResponsePrefix::Rs : ResponsePrefix::Ws;
        case Unit::Station1:
            return read ? ResponsePrefix::R1 : ResponsePrefix::W1;
        case Unit::Station2:
            break;
    }
    return read ? ResponsePrefix::R2 : ResponsePrefix::W2;
}

bool Answers(const ResponseLine& answer, std::string_view line) {
    const std::optional<CommandLine> command = ParseCommand(line);
    // "Err" is settled before the check for a parsed command, since address 0 matches whatever the
    // line says; in AnswerLog::Take it thus answers the oldest line waiting.
    if (answer.prefix == ResponsePrefix::Err)
        return answer.address == 0 || (command && command->address == answer.address);
    if (!command) return false;
    const std::optional<Unit> unit = UnitOfLetter(command->unitLetter);
    return unit && AnswerPrefix(command->operation, *unit) == answer.prefix &&
           command->address == answer.address;
}

}  // namespace kabinvox::protocol
