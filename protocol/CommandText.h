#pragma once
// Reading the panel's command lines, as the unit does: "rs 0000", "w1 023A 00E2".

#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/Protocol.h"

namespace kabinvox::protocol {

enum class Operation : char { Read = 'r', Write = 'w' };

// One command line as written, its unit letter not yet checked.
struct CommandLine {
    Operation operation = Operation::Read;
    char unitLetter = 0;
    std::uint16_t address = 0;
    std::uint16_t value = 0;  // writes only
    friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// A read ("r", letter, space, four digits) or a write (the same, a space, four digits), without
// its CR, single spaces and upper-case digits; nullopt for any other line.
std::optional<CommandLine> ParseCommand(std::string_view line);
// The unit a letter names, or nullopt when no unit has it.
std::optional<Unit> UnitOfLetter(char letter);
// The prefix of the answer a unit gives to a taken command.
ResponsePrefix AnswerPrefix(Operation operation, Unit unit);
// Whether the answer is the one the command line asks for: the same unit and register, or
// "Err" with its address, or with 0000 for a line the unit could not read.
bool Answers(const ResponseLine& answer, std::string_view line);

}  // namespace kabinvox::protocol
