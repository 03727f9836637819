#pragma once
// kabinvox-sim's command line.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tools/sim/Server.h"

namespace kabinvox::sim {

// What the command line asks for; built once by main.
struct Invocation {
    std::string device;      // empty: serve on a pseudo-terminal pair of its own
    std::string replayFile;  // empty: the unit answers; else the recording, loaded by main
    ServerOptions server;
    bool help = false;
    bool version = false;
};

// A command line that cannot be served, for main to print.
struct UsageError {
    std::string message;  // names the argument that was wrong
};

// The arguments after the program's name.
std::variant<Invocation, UsageError> ParseArguments(std::span<const std::string_view> arguments);

extern const std::string_view kUsage;

}  // namespace kabinvox::sim
